// OpenGL for the desktop programs: GLEW's entry points and extension flags.
#pragma once
#include <GL/glew.h>

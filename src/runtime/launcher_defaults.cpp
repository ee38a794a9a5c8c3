// Switch values of the settings window at start-up: all four ticked.
#include "runtime/launcher.h"

const LauncherSwitchDefaults launcher_switch_defaults = {1, 1, 1, 1};

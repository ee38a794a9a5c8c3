// Switch values of the settings window at start-up on the Raspberry Pi
// desktop-GL program: antialiasing starts unticked.
#include "runtime/launcher.h"

const LauncherSwitchDefaults launcher_switch_defaults = {1, 0, 1, 1};

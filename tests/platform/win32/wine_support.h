// Running the Windows program under wine64 on the tests' display: a Wine
// prefix of the tests' own (made once per build), the program started as
// the player helpers start the Linux one, and the prefix's wineserver ended.
#pragma once
#include <string>
#include <vector>

#include "vt_test.h"

// The x86_64 and i386 builds of the Windows program.
std::string wine_program_x86_64();
std::string wine_program_i386();

// The wine64 launcher.
std::string wine_binary();

// Makes the prefix when it is not there yet; false when wineboot fails.
bool wine_prefix_ready(std::string* why);

// Environment for a run: the prefix, with Wine's home in it, no Wine
// messages (unless debug names channels, as "+win"), no Mono or Gecko, no
// menu entries, no sound device, the C.UTF-8 locale.
std::vector<std::string> wine_env(const std::string& debug = "-all");

// Makes the player helpers start the Windows program under wine64.
void wine_use_program(const std::string& exe);

// Ends the prefix's wineserver and every Windows process of it.
void wine_end_server();

// Whether a Wine run of the player ended by itself: status 0, or killed by
// Wine's server (status 137, no time-out). Once a process's last Windows
// thread has ended, the server probes the Unix process for about half a
// second and then sends it SIGKILL; on a loaded machine the Unix side's own
// teardown (the GL driver's threads, unmapping) can take longer. What the run
// did is then told by its log.
bool wine_ended(const VtRun& run);

// Running the test scripts of tests/tools with python3 from PATH.
#pragma once
#include <string>
#include <vector>

#include "vt_test.h"

// Full path of python3 found along PATH, or "" when there is none.
std::string vt_test_python();
// Runs tests/tools/make_packages.py with the given arguments in cwd.
VtRun vt_test_make_packages(const std::vector<std::string>& args, const std::string& cwd);

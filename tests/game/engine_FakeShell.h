// The engine tests' shell stand-in (engine_FakeShell.cpp) and its record of calls.
#pragma once
#include <string>
#include <vector>

#include "shell/Main.h"

// Operation calls made on the fake shell, in order ("openRatePage", "openSettingPage true" ...).
std::vector<std::string>& shellCalls();

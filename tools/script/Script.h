// The velmora-script language: one command per line driving a program on the headless platform
// through the harness (docs/velmora-script.md).
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/headless/Harness.h"

namespace vel {

struct ScriptOptions {
    HarnessOptions harness;
    bool trace = false;  // echo each command before running it
};

// Runs a script; returns 0 when every command ran and every expect held, 1 at the first failed
// expect (FAIL line N: WHAT is A, expected B), 2 at the first bad command (error line N: ...).
int runScript(std::istream& in, std::ostream& out, std::ostream& err, Harness::RootFactory root,
              const ScriptOptions& options);

// The language's commands (name and the usage an argument error shows) and the element properties
// PATH.PROP reads, in the order --help lists them.
struct ScriptCommand {
    std::string name, usage;
};
std::vector<ScriptCommand> scriptCommands();
std::vector<std::string> scriptProperties();

}  // namespace vel

// velmora-script [--seed N] [--trace] [--store FILE] [--assets DIR] [--test-screen] FILE|-
// velmora-script --help
// Runs the game headless (or the runtime's own test screen) and executes one command per line.
#include <fstream>
#include <iostream>
#include <string>

#include "Script.h"
#include "platform/TestScreen.h"
#ifdef VELMORA_HAS_GAME
#include "app/GameRoot.h"
#endif

namespace {

const char* const kUsage =
    "usage: velmora-script [--seed N] [--trace] [--store FILE] [--assets DIR] [--test-screen] FILE|-\n";

// Callers return this value directly, so a bad command line ends with status 2, as an unreadable
// script file does.
int usage() {
    std::cerr << kUsage;
    return 2;
}

// The options, then the commands and element properties from the interpreter's own tables.
int help() {
    std::cout << kUsage << "commands:\n";
    std::string last;
    for (auto& c : vel::scriptCommands()) {
        // Only neighbouring entries with the same usage text collapse into one line, so commands
        // that share a text must stay adjacent in the table.
        if (c.usage != last) std::cout << "  " << c.usage << "\n";
        last = c.usage;
    }
    std::cout << "element properties (PATH.PROP):";
    for (auto& p : vel::scriptProperties()) std::cout << " " << p;
    std::cout << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    vel::ScriptOptions options;
    std::string file;
    bool testScreen = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop doesn't read it again as an
        // option. Whatever follows is accepted: "--store --trace" names a file "--trace" and
        // leaves tracing off. False means no argument was left.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help") {
            return help();
        } else if (a == "--trace") {
            options.trace = true;
        } else if (a == "--test-screen") {
            testScreen = true;
        } else if (a == "--seed") {
            if (!value(v)) return usage();
            try {
                size_t used = 0;
                options.harness.seed = std::stoull(v, &used);
                // stoull stops at the first character it can't use: "12x" gives 12 with used at 2
                // of 3, and is refused here. Text without a leading number, or one too large,
                // throws instead.
                if (used != v.size()) return usage();
            } catch (const std::exception&) {
                return usage();
            }
        } else if (a == "--store") {
            if (!value(options.harness.storeFile)) return usage();
        } else if (a == "--assets") {
            if (!value(options.harness.assetsDir)) return usage();
        } else if (a == "-" || a[0] != '-') {
            if (!file.empty()) return usage();
            file = a;
        } else {
            return usage();
        }
    }
    if (file.empty()) return usage();

    // The test screen is the default root; a build with the game replaces it unless --test-screen
    // was given.
    vel::Harness::RootFactory root = vel::makeTestScreen;
#ifdef VELMORA_HAS_GAME
    if (!testScreen) root = vel::makeGameRoot;
#else
    (void)testScreen;
#endif
    if (file == "-") return vel::runScript(std::cin, std::cout, std::cerr, root, options);
    std::ifstream in(file);
    if (!in) {
        std::cerr << "velmora-script: cannot read " << file << "\n";
        return 2;
    }
    return vel::runScript(in, std::cout, std::cerr, root, options);
}

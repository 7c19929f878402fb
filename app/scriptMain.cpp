// velmora-script [--seed N] [--trace] [--store FILE] [--assets DIR] [--test-screen] FILE|-
// velmora-script --help
// Runs the game headless (or the runtime's own test screen) and executes one command per line.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <CLI/CLI.hpp>

#include "Script.h"
#include "platform/TestScreen.h"
#ifdef VELMORA_HAS_GAME
#include "app/GameRoot.h"
#endif

namespace {

// The commands and element properties, from the interpreter's own tables.
std::string commandsHelp() {
    std::ostringstream out;
    out << "commands:\n";
    std::string last;
    for (auto& c : vel::scriptCommands()) {
        if (c.usage != last) out << "  " << c.usage << "\n";
        last = c.usage;
    }
    out << "element properties (PATH.PROP):";
    for (auto& p : vel::scriptProperties()) out << " " << p;
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    vel::ScriptOptions options;
    std::string file;
    bool testScreen = false;
    CLI::App app{"Runs the game headless (or the runtime's own test screen) and executes one command per line."};
    app.name("velmora-script");
    app.add_option("--seed", options.harness.seed, "seed of the random sources");
    app.add_flag("--trace", options.trace, "print every command as it runs");
    app.add_option("--store", options.harness.storeFile, "keep the player's record in this file");
    app.add_option("--assets", options.harness.assetsDir, "the assets folder (layouts, pictures)");
    app.add_flag("--test-screen", testScreen, "run the runtime's test screen instead of the game");
    app.add_option("script", file, "the script, or - for standard input")->required();
    app.footer(commandsHelp());
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int rc = app.exit(e);
        return rc == 0 ? 0 : 2;  // --help, or a usage error
    }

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

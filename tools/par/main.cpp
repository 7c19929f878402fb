// velmora-par: slot math sheets from the machine definitions the game plays.
//   velmora-par sheet [MACHINE|all] [--json] [--svg FILE]
//   velmora-par simulate MACHINE --spins N [--threads T] [--seed S]
//   velmora-par vectors MACHINE
#include "tools/par/Par.h"
#include "tools/par/ParCatalogue.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

const char* kUsage =
    "usage:\n"
    "  velmora-par sheet [MACHINE|all] [--json] [--svg FILE]\n"
    "  velmora-par simulate MACHINE --spins N [--threads T] [--seed S]\n"
    "  velmora-par vectors MACHINE\n"
    "  velmora-par catalogue --json\n"
    "MACHINE is one of: one two three four five six seven eight nine ten\n";

int fail(const std::string& msg) {
    std::cerr << "velmora-par: " << msg << "\n" << kUsage;
    return 2;
}

bool parseUnsigned(const std::string& s, uint64_t& out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

const vel::MachineDefinition* findMachine(const std::string& name) {
    const vel::MachineDefinition* m = vel::machineByName(name);
    return m ? m : vel::machineByScreen(name);
}

int runSheet(const std::vector<std::string>& args) {
    std::string which = "all", svg;
    bool json = false, named = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") json = true;
        else if (args[i] == "--svg") {
            if (i + 1 >= args.size()) return fail("--svg needs a file name");
            svg = args[++i];
        } else if (!named && args[i].rfind("--", 0) != 0) { which = args[i]; named = true; }
        else return fail("unexpected argument '" + args[i] + "'");
    }
    std::vector<const vel::MachineDefinition*> machines;
    if (which == "all") {
        for (const vel::MachineDefinition* m : vel::allMachines()) machines.push_back(m);
    } else {
        const vel::MachineDefinition* m = findMachine(which);
        if (!m) return fail("unknown machine '" + which + "'");
        machines.push_back(m);
    }
    std::vector<vel::par::Sheet> sheets;
    for (const vel::MachineDefinition* m : machines) sheets.push_back(vel::par::computeSheet(*m));
    if (json) std::cout << vel::par::sheetJson(sheets, which != "all");
    else
        for (size_t i = 0; i < sheets.size(); ++i) std::cout << (i ? "\n" : "") << vel::par::sheetText(sheets[i]);
    if (!svg.empty()) {
        std::ofstream f(svg, std::ios::binary);
        if (!f) return fail("cannot write '" + svg + "'");
        f << vel::par::sheetSvg(sheets);
        if (!f.flush()) return fail("cannot write '" + svg + "'");
    }
    return 0;
}

int runSimulate(const std::vector<std::string>& args) {
    const vel::MachineDefinition* m = nullptr;
    vel::par::SimOptions opt;
    opt.threads = int(std::max(1u, std::thread::hardware_concurrency()));
    opt.seed = 1;
    bool haveSpins = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        uint64_t v = 0;
        if (a == "--spins" || a == "--threads" || a == "--seed") {
            if (i + 1 >= args.size() || !parseUnsigned(args[i + 1], v)) return fail(a + " needs a whole number");
            ++i;
            if (a == "--spins") { opt.spins = v; haveSpins = true; }
            else if (a == "--threads") {
                if (v < 1 || v > 1024) return fail("--threads must be 1 .. 1024");
                opt.threads = int(v);
            } else opt.seed = v;
        } else if (!m && a.rfind("--", 0) != 0) {
            m = findMachine(a);
            if (!m) return fail("unknown machine '" + a + "'");
        } else return fail("unexpected argument '" + a + "'");
    }
    if (!m) return fail("simulate needs a machine");
    if (!haveSpins || opt.spins == 0) return fail("simulate needs --spins N (N > 0)");
    opt.progress = ::isatty(2) == 1; // a progress line on a terminal only
    vel::par::Sheet exact = vel::par::computeSheet(*m);
    vel::par::SimResult r = vel::par::simulate(*m, opt);
    std::cout << vel::par::simulationText(*m, opt, vel::par::simFigures(exact, r), r);
    return 0;
}

int runVectors(const std::vector<std::string>& args) {
    if (args.size() != 1) return fail("vectors needs exactly one machine");
    const vel::MachineDefinition* m = findMachine(args[0]);
    if (!m) return fail("unknown machine '" + args[0] + "'");
    std::cout << vel::par::vectorsText(*m);
    return 0;
}

// The catalogue as JSON (the only form: the art tools read it).
int runCatalogue(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0] != "--json") return fail("catalogue takes --json");
    std::cout << vel::par::catalogueJson();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return fail("no command");
    std::string cmd = args.front();
    args.erase(args.begin());
    try {
        if (cmd == "sheet") return runSheet(args);
        if (cmd == "simulate") return runSimulate(args);
        if (cmd == "vectors") return runVectors(args);
        if (cmd == "catalogue") return runCatalogue(args);
        if (cmd == "--help" || cmd == "-h" || cmd == "help") { std::cout << kUsage; return 0; }
    } catch (const std::exception& e) {
        std::cerr << "velmora-par: " << e.what() << "\n";
        return 1;
    }
    return fail("unknown command '" + cmd + "'");
}

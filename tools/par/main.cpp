// velmora-par: slot math sheets from the machine definitions the game plays, a simulation of them,
// the rules' generator for outside batteries, and the fairness run. `velmora-par --help` lists the
// commands, `velmora-par COMMAND --help` each one's options.
#include "tools/par/Par.h"
#include "tools/par/ParCatalogue.h"

#include "machines/Catalogue.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// The machines a command may name: the catalogue's, by name (one .. ten) or screen (gameOne ..).
std::vector<std::string> machineNames(bool withAll) {
    // Plain names come first, then screens. This list is what the parser accepts, so findMachine
    // must resolve each entry except "all".
    std::vector<std::string> names;
    for (const vel::CatalogueEntry& e : vel::catalogue()) names.emplace_back(e.definition->name);
    for (const vel::CatalogueEntry& e : vel::catalogue()) names.emplace_back(e.screen());
    if (withAll) names.emplace_back("all");
    return names;
}

std::string machineList() {
    std::string s;
    for (const vel::CatalogueEntry& e : vel::catalogue()) s += (s.empty() ? "" : " ") + std::string(e.definition->name);
    return s;
}

// Matches either spelling. runSimulate and the vectors command dereference the result without a
// test, relying on machineOption having already turned unknown names away.
const vel::MachineDefinition* findMachine(const std::string& name) {
    for (const vel::CatalogueEntry& e : vel::catalogue())
        if (e.definition->name == name || e.screen() == name) return e.definition;
    return nullptr;
}

// "all" or one machine, in catalogue order.
std::vector<const vel::MachineDefinition*> selectMachines(const std::string& which) {
    // An unknown name would give an empty list rather than an error; the parser's check keeps that
    // from arising.
    std::vector<const vel::MachineDefinition*> out;
    if (which == "all") {
        for (const vel::CatalogueEntry& e : vel::catalogue()) out.push_back(e.definition);
    } else if (const vel::MachineDefinition* m = findMachine(which)) {
        out.push_back(m);
    }
    return out;
}

// hardware_concurrency may return 0 when the count is unknown, hence the floor of one thread.
int defaultThreads() { return int(std::max(1u, std::thread::hardware_concurrency())); }

// Binds the positional argument to `into` by reference, so that string must outlive parsing. The
// allowed names are gathered here, once, when the option is built.
CLI::Option* machineOption(CLI::App* cmd, std::string& into, bool withAll, bool required) {
    const std::string what = withAll ? "A machine (" + machineList() + ", or its screen gameOne ..) or all"
                                     : "A machine: " + machineList() + " (or its screen gameOne ..)";
    CLI::Option* o = cmd->add_option("MACHINE", into, what)->check(CLI::IsMember(machineNames(withAll)));
    if (required) o->required();
    return o;
}

int runSheet(const std::string& which, bool json, const std::string& svg) {
    std::vector<vel::par::Sheet> sheets;
    for (const vel::MachineDefinition* m : selectMachines(which)) sheets.push_back(vel::par::computeSheet(*m));
    // The second argument tells sheetJson that one machine was named, which the length of the list
    // alone could not show for a catalogue of one entry.
    if (json)
        std::cout << vel::par::sheetJson(sheets, which != "all");
    else
        for (size_t i = 0; i < sheets.size(); ++i) std::cout << (i ? "\n" : "") << vel::par::sheetText(sheets[i]);
    if (!svg.empty()) {
        std::ofstream f(svg, std::ios::binary);
        if (f) f << vel::par::sheetSvg(sheets);
        // Flushing before the test brings out errors that buffering would hide, such as a full
        // disk. By then the sheets are already on standard output; only the exit status and the
        // message report the failure.
        if (!f || !f.flush()) {
            std::cerr << "velmora-par: cannot write '" << svg << "'\n";
            return 1;
        }
    }
    return 0;
}

// Takes the options by value, so setting `progress` leaves the caller's copy alone. The status is
// 0 even when an exact figure lies outside its simulated interval: this command reports and does
// not judge.
int runSimulate(const std::string& which, vel::par::SimOptions opt) {
    const vel::MachineDefinition& m = *findMachine(which);
    opt.progress = ::isatty(2) == 1;  // a progress line on a terminal only
    vel::par::Sheet exact = vel::par::computeSheet(m);
    vel::par::SimResult r = vel::par::simulate(m, opt);
    std::cout << vel::par::simulationText(m, opt, vel::par::simFigures(exact, r), r);
    return 0;
}

// The spin count applies to each machine, so "all" plays it once per machine, with the same seed
// each time. Each report is printed and flushed as soon as it is ready, since a long run may
// follow, while the verdict waits for all of them because alpha covers the whole run.
int runFairness(const std::string& which, vel::par::SimOptions opt, double alpha) {
    opt.progress = ::isatty(2) == 1;
    std::vector<vel::par::FairnessReport> reports;
    for (const vel::MachineDefinition* m : selectMachines(which)) {
        const vel::par::Sheet exact = vel::par::computeSheet(*m);
        reports.push_back(vel::par::fairnessReport(*m, exact, vel::par::fairnessCounts(*m, opt)));
        std::cout << (reports.size() > 1 ? "\n" : "") << vel::par::fairnessText(reports.back()) << std::flush;
    }
    std::cout << "\n" << vel::par::fairnessSummary(reports, alpha);
    return vel::par::fairnessPasses(reports, alpha) ? 0 : 1;
}

// Makes two checks of the mapping to [0, 1): a sampled chi-square and an exact count of how the
// unit values divide. Only the first decides the exit status; the second is printed for reading.
int runUnitCheck(uint64_t seed, uint64_t draws, unsigned bins) {
    // Sampled: the draws of the game's source over equal bins.
    const std::vector<uint64_t> counts = vel::par::unitBinCounts(seed, draws, bins);
    // Each bin expects draws / bins values: the defaults give 100,000,000 / 1000 = 100,000.
    std::vector<double> obs(counts.begin(), counts.end()), expd(bins, double(draws) / bins);
    const vel::par::ChiSquare x = vel::par::chiSquare(obs, expd);
    std::printf("%llu unit values of seed %llu over %u equal bins: chi-square %.2f, %d df, p %.4f (%s at 99 %%)\n",
                (unsigned long long)draws, (unsigned long long)seed, bins, x.statistic, x.df, x.p,
                x.p >= 0.01 ? "pass" : "FAIL");
    // Exact: how many of the 2^53 unit values each value of a formula takes, against its chance.
    std::printf("how the 2^53 unit values split (largest difference from the ideal share, in unit values of 2^-53):\n");
    const double b = bins;
    // Each entry pairs a formula with the ideal chance of each of its values. unitSplit finds the
    // boundaries by binary search, so a formula must never decrease as r grows. In the free draws
    // the two end stops get half a share: for R = 5, nine inner half steps of 0.1 and two ends of
    // 0.05 make 1. A difference of 0 is not always possible, as 2^53 does not divide evenly by 12.
    const vel::par::UnitSplit splits[] = {
        vel::par::unitSplit(
            "floor(" + std::to_string(bins) + " r)", [b](double r) { return int(std::floor(b * r)); },
            [b](int) { return 1 / b; }),
        vel::par::unitSplit(
            "spin random floor(100 r + 0.5)", [](double r) { return vel::spinRandom(r); },
            [](int v) { return vel::spinRandomChance(v); }),
        vel::par::unitSplit(
            "wheel segment floor(12 r)", [](double r) { return vel::wheelSegment(r); }, [](int) { return 1.0 / 12; }),
        vel::par::unitSplit(
            "free draw R = 5", [](double r) { return vel::halfIndex(vel::freeDrawStop(5, r)); },
            [](int k) { return (k == 0 || k == 10 ? 0.5 : 1.0) / 10; }),
        vel::par::unitSplit(
            "free draw R = 6", [](double r) { return vel::halfIndex(vel::freeDrawStop(6, r)); },
            [](int k) { return (k == 0 || k == 12 ? 0.5 : 1.0) / 12; }),
        vel::par::unitSplit(
            "free draw R = 7", [](double r) { return vel::halfIndex(vel::freeDrawStop(7, r)); },
            [](int k) { return (k == 0 || k == 14 ? 0.5 : 1.0) / 14; }),
    };
    for (const vel::par::UnitSplit& s : splits)
        std::printf("  %-34s %3d values, at most %.2f\n", s.name.c_str(), s.values, s.worst);
    // The 0.01 limit is fixed here and separate from the fairness run's alpha, so even a sound
    // generator fails for about one seed in a hundred.
    return x.p >= 0.01 ? 0 : 1;
}

// `catalogue --json`: the machine catalogue as JSON (its only form; the art tools read it).
CLI::App* catalogueCommand(CLI::App& app) {
    // The app owns the subcommand; the returned pointer serves main to ask whether it was chosen.
    auto* cmd =
        app.add_subcommand("catalogue", "The machine catalogue as the game reads it (the art tools' machine list)");
    // No variable is bound because there is nothing to choose, but the flag is required, so a bare
    // `catalogue` ends as a usage error.
    cmd->add_flag("--json")->description("JSON for programs (the only form)")->required();
    return cmd;
}

}  // namespace

// Parsing fills the local variables that the options are bound to, then the chosen command runs on
// them. The exit status is 0 for success, 1 for a failed check, a failed write of the SVG or an
// exception, and 2 for a usage error.
int main(int argc, char** argv) {
    CLI::App app{
        "velmora-par: each machine's exact math sheet, a simulation of it, the rules' generator and a "
        "fairness check"};
    // Exactly one subcommand must be given, so the tests after parsing cannot compete and
    // subcommands may share variables.
    app.require_subcommand(1);

    // Shared by the commands that take a machine. The default "all" can survive parsing only for
    // `sheet`, as the others require the argument; findMachine has no answer for "all".
    std::string which = "all", svg;
    bool json = false;
    auto* sheet = app.add_subcommand("sheet", "The exact sheet of a machine or of all (every draw enumerated)");
    machineOption(sheet, which, true, false)->capture_default_str();
    sheet->add_flag("--json", json, "JSON for programs");
    sheet->add_option("--svg", svg, "Also draw each win distribution into FILE")->type_name("FILE");

    // Filled before the options are declared, because capture_default_str records the values
    // current at that moment for the help text.
    vel::par::SimOptions sim;
    sim.threads = defaultThreads();
    sim.seed = 1;
    auto spinsOption = [&](CLI::App* cmd) {
        // The upper bound leaves headroom for runInChunks, which adds to the spin count when
        // rounding up to whole chunks and would otherwise wrap round.
        cmd->add_option("--spins", sim.spins, "Spins to play")
            ->required()
            ->check(CLI::Range(uint64_t(1), UINT64_MAX / 2));
        // runInChunks lowers this further when there are fewer chunks than threads.
        cmd->add_option("--threads", sim.threads, "Threads (the result is the same for any number)")
            ->check(CLI::Range(1, 1024))
            ->capture_default_str();
        cmd->add_option("--seed", sim.seed, "Seed of the game's generator")->capture_default_str();
    };
    auto* simulate =
        app.add_subcommand("simulate", "Play N spins with the game's generator; each figure beside the exact one");
    machineOption(simulate, which, false, true);
    spinsOption(simulate);

    auto* vectors =
        app.add_subcommand("vectors", "One line per landed stop triple: test vectors for other implementations");
    machineOption(vectors, which, false, true);

    uint64_t seed = 1, words = 0;
    auto* rng =
        app.add_subcommand("rng", "Write the rules' generator stream raw to standard output (for dieharder -g 200)");
    rng->add_option("--seed", seed, "Seed, as the game's rules' source takes it")->capture_default_str();
    rng->add_option("--words", words, "Stop after this many 64-bit words (0: until the reader closes the pipe)")
        ->capture_default_str();

    uint64_t draws = 100'000'000;
    unsigned bins = 1000;
    auto* unit = app.add_subcommand("unit-check",
                                    "Check the mapping of draws to [0, 1): a chi-square over equal bins "
                                    "and how the 2^53 unit values split over each draw's values");
    unit->add_option("--seed", seed, "Seed of the game's generator")->capture_default_str();
    unit->add_option("--draws", draws, "Unit values to draw")
        ->check(CLI::Range(uint64_t(1), uint64_t(1) << 40))
        ->capture_default_str();
    // At least two bins are needed, since with a single bin every draw lands in it and the
    // chi-square has nothing to compare.
    unit->add_option("--bins", bins, "Equal bins")->check(CLI::Range(2u, 1u << 20))->capture_default_str();

    double alpha = 0.01;
    auto* fairness = app.add_subcommand(
        "fairness",
        "Play N spins through the game's draws; chi-square of each reel's landed stops, the pay lines and "
        "the wheel segments against their exact chances, and the return against the exact return. "
        "Exits 1 when the verdict over all tests fails");
    machineOption(fairness, which, true, true);
    spinsOption(fairness);
    fairness
        ->add_option("--alpha", alpha, "Chance that a sound generator fails the whole run (Bonferroni over its tests)")
        ->check(CLI::Range(1e-12, 0.5))
        ->capture_default_str();

    auto* catalogue = catalogueCommand(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A request for help also arrives here as an exception: exit prints the text and returns
        // 0. The library's other codes all become 2, which keeps 1 free for failed checks.
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    // Kept apart from the parsing block so that errors thrown while a command runs, such as the
    // logic_error from stepTable or classTable, end with 1 and not as usage errors.
    try {
        // An App converts to true when it was given on the command line.
        if (*catalogue) {
            std::cout << vel::par::catalogueJson();
            return 0;
        }
        if (*sheet) return runSheet(which, json, svg);
        if (*simulate) return runSimulate(which, sim);
        if (*vectors) {
            std::cout << vel::par::vectorsText(*findMachine(which));
            return 0;
        }
        if (*rng) {
            // With the signal ignored, a write to the closed pipe fails instead of killing the
            // process; fwrite comes back short and writeRawStream leaves its loop. It must be set
            // before the first write.
            std::signal(SIGPIPE, SIG_IGN);  // a reader that closes the pipe ends the stream quietly
            vel::par::writeRawStream(seed, words, stdout);
            return 0;
        }
        if (*unit) return runUnitCheck(seed, draws, bins);
        if (*fairness) return runFairness(which, sim, alpha);
    } catch (const std::exception& e) {
        std::cerr << "velmora-par: " << e.what() << "\n";
        return 1;
    }
    // The usage status, for a subcommand that is declared above but has no branch here.
    return 2;
}

// velmora-monkey: long monkey runs of the headless game (scripts/monkey SEEDS HOURS).
//   velmora-monkey [--seeds N | --seed S] [--hours H] [--store-dir DIR] [--tolerate FAULT]...
//                  [--script FILE]
// Prints one summary line per seed, the faults found, and the totals; exit status 1 when a fault
// that is not tolerated was found, 2 on bad arguments.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "Monkey.h"

namespace {
// Runs the monkey once for each seed in a range and turns the reports into printed lines and an
// exit status. main first reads all the arguments into shared options, then gives each seed its
// own copy with its own store file and adds the counters to one total. A bad argument ends the
// program through usage, whose return value is the exit status, before any seed is played.
// Tolerated faults still appear in the printed figures but stay out of the failures that decide
// the status.
int usage(const std::string& why) {
    std::cerr << "velmora-monkey: " << why << "\n"
              << "usage: velmora-monkey [--seeds N | --seed S] [--hours H] [--store-dir DIR] "
                 "[--tolerate spin-below-zero] [--script FILE]\n";
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    // Without options, seeds 1, 2 and 3 are played for one hour each.
    uint64_t first = 1, count = 3;
    double hours = 1;
    std::string storeDir = ".", scriptFile;
    vel::MonkeyOptions base;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i on to the option's value, so the loop does not read it as an option. The
        // exception for an absent value is caught below and ends in usage.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
            return argv[++i];
        };
        // Options apply in the order given: "--seed 7 --seeds 4" plays 7 to 10, while the reverse
        // order plays only 7. Number parsing errors are caught here too.
        try {
            if (a == "--seeds")
                count = std::stoull(value());
            else if (a == "--seed")
                first = std::stoull(value()), count = 1;
            else if (a == "--hours")
                hours = std::stod(value());
            else if (a == "--store-dir")
                storeDir = value();
            else if (a == "--script")
                scriptFile = value();
            else if (a == "--tolerate") {
                std::string f = value();
                if (f != "spin-below-zero") return usage("unknown fault " + f);
                base.tolerateSpinBelowZero = true;
            } else
                return usage("unknown option " + a);
        } catch (const std::exception& e) {
            return usage(a + ": " + e.what());
        }
    }
    // Written as a negated comparison so that a NaN is turned away along with zero and negative
    // values.
    if (!(hours > 0) || count == 0) return usage("--hours and --seeds must be above zero");
    // Declared outside the loop because base and its copies hold a pointer to it until the last
    // run ends.
    std::ofstream script;
    if (!scriptFile.empty()) {
        // All runs would write to the same stream, and their commands would follow one another as
        // if they were one game.
        if (count != 1) return usage("--script needs a single --seed");
        script.open(scriptFile);
        base.script = &script;
    }
    vel::MonkeyReport total;
    long failures = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (uint64_t s = first; s < first + count; ++s) {
        vel::MonkeyOptions o = base;
        o.seed = s;
        o.hours = hours;
        // The seed in the name keeps the runs' stores apart.
        o.storeFile = storeDir + "/monkey-" + std::to_string(s) + ".store";
        vel::MonkeyReport r = vel::runMonkey(o);
        std::cout << r.summary() << "\n";
        for (const auto& f : r.faults) std::cout << "  " << f << "\n";
        // Long runs show each seed's result as soon as it is ready.
        std::cout.flush();
        failures += r.failures(o);
        total.virtualHours += r.virtualHours;
        total.actions += r.actions;
        total.countOvers += r.countOvers;
        total.restarts += r.restarts;
        total.settledAtStart += r.settledAtStart;
        // Merged by kind, so a kind seen in only some seeds still gets its entry.
        for (const auto& [kind, n] : r.restartsInPlay) total.restartsInPlay[kind] += n;
        total.ledgerBreaks += r.ledgerBreaks;
        total.negativeBalances += r.negativeBalances;
        total.lockedControls += r.lockedControls;
        total.unreadableRecords += r.unreadableRecords;
        total.exceptions += r.exceptions;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    long inPlay = 0;
    for (const auto& [kind, n] : total.restartsInPlay) inPlay += n;
    std::printf(
        "total: %llu seeds, %.1f virtual hours, %ld actions, %ld count-overs, %ld restarts (%ld in a play, "
        "%ld paid at the next start), %ld ledger breaks, "
        "%ld below zero%s, %ld locked controls, %ld unreadable records, %ld exceptions (%.1f s)\n",
        static_cast<unsigned long long>(count), total.virtualHours, total.actions, total.countOvers, total.restarts,
        inPlay, total.settledAtStart, total.ledgerBreaks, total.negativeBalances,
        base.tolerateSpinBelowZero ? " (tolerated)" : "", total.lockedControls, total.unreadableRecords,
        total.exceptions, secs);
    // Reduced to 0 or 1, since a raw count could be cut down by the system: on POSIX, 256 would
    // arrive as 0.
    return failures ? 1 : 0;
}

// The monkey: the whole game on the headless platform played at random for many virtual hours
// (taps on whatever takes input, stray taps and drags, back and stray keys, activation changes, ad
// and notification events, dialog answers, clock jumps and restarts), checking as it goes that
// the balance matches the credit journal, never goes below zero, that the machine's controls are
// never locked with nothing left to wait for, and that the stored record reads back as the game
// holds it. Deterministic for a seed; the run can be written out as a velmora-script.
#pragma once
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace vel {

struct MonkeyOptions {
    uint64_t seed = 1;
    double hours = 1;       // virtual hours of play
    std::string storeFile;  // the file store the game plays on, emptied first (default: a temporary file)
    // Known faults, tolerated until their fixes land: counted and reported, not failures.
    // Spinning with fewer credits than the lowest bet takes the balance below zero.
    bool tolerateSpinBelowZero = false;
    // The monkey's own check: entries of this flow are left out of the sum, as if the game moved
    // those credits without writing them.
    std::string unjournaledFlow;
    // The monkey's own check: the record's pending play is wiped at every restart, as if the game
    // kept nothing of a play cut off.
    bool forgetPendingPlays = false;
    std::ostream* script = nullptr;  // when set, the run as velmora-script commands
};

struct MonkeyReport {
    uint64_t seed = 0;
    double virtualHours = 0;
    long actions = 0, countOvers = 0, restarts = 0, quietChecks = 0;
    // Restarts in the middle of a play, by what was under way: "spin" (reels turning), "count",
    // "wheel", "gamble", "boxes", "level-up".
    std::map<std::string, long> restartsInPlay;
    long settledAtStart = 0;     // starts that paid a play the run before left unfinished
    long ledgerBreaks = 0;       // times the balance stopped matching the journal, or the outcomes
                                 // decided stopped matching what was paid and what the record owes
    long negativeBalances = 0;   // times the balance went below zero
    long lockedControls = 0;     // quiet checks that found the controls locked with nothing waiting
    long unreadableRecords = 0;  // times the stored record did not read back as held
    long exceptions = 0;         // the game threw (the run stops there)
    // Each flow of the journal: its entries and their sum.
    std::map<std::string, std::pair<long, double>> flows;
    // The first faults, each with the action number, the virtual hour and the last actions.
    std::vector<std::string> faults;
    // Faults that count as failures (tolerated ones are reported but excluded).
    long failures(const MonkeyOptions& o) const {
        return ledgerBreaks + lockedControls + unreadableRecords + exceptions +
               (o.tolerateSpinBelowZero ? 0 : negativeBalances);
    }
    // "seed 3: 2.0 virtual hours, 5120 actions, 880 count-overs, ..., ledger breaks 0"
    std::string summary() const;
};

MonkeyReport runMonkey(const MonkeyOptions& options);

}  // namespace vel

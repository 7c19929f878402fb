// The monkey's short run (a few seeds, an hour of virtual play each) and a check that it sees
// credits the journal does not name. Long runs: scripts/monkey SEEDS HOURS.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "Monkey.h"
#include "shell_Fixture.h"

namespace {

// Known faults of the game, each tolerated by the monkey until its fix lands: set the flag to
// true with the fix, and the monkey fails on the fault again.
// Spinning with fewer credits than the lowest bet took the balance below zero; the low-credit
// gift now comes instead of that spin.
constexpr bool kSpinBelowZeroFixed = true;

vel::MonkeyOptions options(uint64_t seed, double hours) {
    vel::MonkeyOptions o;
    o.seed = seed;
    o.hours = hours;
    o.storeFile = (std::filesystem::current_path() / ("monkey-test-" + std::to_string(seed) + ".store")).string();
    o.tolerateSpinBelowZero = !kSpinBelowZeroFixed;
    return o;
}

std::string faults(const vel::MonkeyReport& r) {
    std::string s;
    for (const auto& f : r.faults) s += f + "\n";
    return s;
}

TEST(Monkey, randomPlayKeepsTheLedgerTheControlsAndTheRecord) {
    for (uint64_t seed : {1, 2, 3}) {
        // Three virtual hours: the game offers many places to tap, and each seed must still play.
        auto o = options(seed, 3);
        vel::MonkeyReport r = vel::runMonkey(o);
        std::cout << r.summary() << "\n";
        EXPECT_GT(r.countOvers, 20) << "seed " << seed << ": the monkey hardly played";
        EXPECT_GT(r.flows["bet"].first, 0) << "seed " << seed;
        EXPECT_GT(r.restartsInPlay["spin"], 0) << "seed " << seed << ": no restart cut a spin off";
        EXPECT_GT(r.settledAtStart, 0) << "seed " << seed << ": no start paid a play";
        EXPECT_EQ(r.failures(o), 0) << faults(r);
    }
}

TEST(Monkey, seesCreditsTheJournalDoesNotName) {
    auto o = options(4, 1);
    o.unjournaledFlow = "countOver";
    vel::MonkeyReport r = vel::runMonkey(o);
    EXPECT_GT(r.ledgerBreaks, 0);
    ASSERT_FALSE(r.faults.empty());
    EXPECT_NE(r.faults.front().find("ledger break"), std::string::npos) << r.faults.front();
}

TEST(Monkey, seesAPlayCutOffThatIsNeverPaid) {
    // The planted fault shows only where a restart cuts off a play that was owed something; whether
    // an hour of random play does so depends on its seed (and on how the game answers taps), so the
    // monkey has ten seeded hours to find it, and the first it finds is judged.
    vel::MonkeyReport r;
    for (uint64_t seed = 5; seed < 15 && r.ledgerBreaks == 0; ++seed) {
        auto o = options(seed, 1);
        o.forgetPendingPlays = true;
        r = vel::runMonkey(o);
    }
    EXPECT_GT(r.ledgerBreaks, 0);
    ASSERT_FALSE(r.faults.empty());
    EXPECT_NE(r.faults.front().find("decided and not paid"), std::string::npos) << r.faults.front();
}

// The monkey's first find, as a player meets it: two credits left, a spin at the lowest bet.
using SpinBelowZeroTest = ShellFixture;
TEST_F(SpinBelowZeroTest, aSpinNeverTakesTheBalanceBelowZero) {
    if (!kSpinBelowZeroFixed) GTEST_SKIP() << "known fault spin-below-zero";
    h.setRecordValue("balance", 2.0);
    startToLobby();
    openFive();
    h.tap("gameFive.buttonCont.spinBtn");
    h.advance(10000);
    EXPECT_GE(stored("balance"), 0);
}

}  // namespace

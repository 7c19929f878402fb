// Spin randoms, the free and forced stop draws, and the catalogue lookups.
#include "machines/MachineDefinition.h"
#include "platform/Random.h"
#include "tools/par/Par.h"

#include <gtest/gtest.h>

#include <deque>

namespace vel {
namespace {

// The result is dereferenced at once, so the name must be one the catalogue holds; a miss is first
// reported with that name.
const MachineDefinition& M(const char* name) {
    const MachineDefinition* m = machineByName(name);
    EXPECT_NE(m, nullptr) << name;
    return *m;
}

// The cases sit on both sides of the rounding cuts: 0.00499 gives 0.499 and stays at 0, while
// 0.005 gives 0.5 and goes up to 1.
TEST(SpinRandom, RoundsHalvesUpToWholeValues0To100) {
    struct Case {
        double r;
        int value;
    };
    // The last case is the largest double below 1. It must still give 100, so the values run over
    // 0 to 100, which is 101 of them and not 100.
    for (Case c : {Case{0.0, 0},
                   {0.00499, 0},
                   {0.005, 1},
                   {0.0149, 1},
                   {0.1451, 15},
                   {0.1449, 14},
                   {0.5, 50},
                   {0.99499, 99},
                   {0.995, 100},
                   {1 - 0x1.0p-53, 100}})
        EXPECT_EQ(spinRandom(c.r), c.value) << c.r;
}

// Rounding leaves 0 and 100 only half a step of r each, [0, 0.005) and [0.995, 1). The other 99
// values get a full hundredth, so the chances add up to 1.
TEST(SpinRandom, ChancesAreOneHundredthAndHalfAtTheEnds) {
    EXPECT_NEAR(par::spinRandomChance(0), 0.005, 1e-15);
    EXPECT_NEAR(par::spinRandomChance(100), 0.005, 1e-15);
    for (int v = 1; v < 100; ++v) EXPECT_NEAR(par::spinRandomChance(v), 0.01, 1e-15) << v;
    // A spin is forced when its second random is 0 to 14: 0.005 for the 0 and 14 times 0.01 for
    // the rest make 0.145, the same on every machine.
    for (const MachineDefinition* m : allMachines()) EXPECT_NEAR(par::forcedChance(*m), 0.145, 1e-12) << m->name;
}

// For R = 6 the first cut is at r = 1/24, where 12 r + 0.5 reaches 1 and the stop becomes 0.5. The
// last is at 23/24, where it reaches 12 and the stop becomes 6. Taking off 1e-9 tests the value
// just under each cut.
TEST(FreeDraw, StopsAreHalfStepsWithHalfChanceAtTheEnds) {
    struct Case {
        double r;
        double stop;
    };
    // R = 6: floor(12 r + 0.5) / 2.
    for (Case c : {Case{0.0, 0},
                   {1 / 24.0 - 1e-9, 0},
                   {1 / 24.0, 0.5},
                   {0.5, 3},
                   {23 / 24.0 - 1e-9, 5.5},
                   {23 / 24.0, 6},
                   {1 - 0x1.0p-53, 6}})
        EXPECT_EQ(freeDrawStop(6, c.r), c.stop) << c.r;

    // Index k counts half steps, so stop k / 2 has chance p[k] and the odd indices are the half
    // stops.
    for (const MachineDefinition* m : allMachines()) {
        std::vector<double> p = par::freeDrawChances(*m);
        double halves = 0, total = 0;
        for (size_t k = 0; k < p.size(); ++k) {
            total += p[k];
            if (k % 2) halves += p[k];
        }
        EXPECT_NEAR(total, 1, 1e-12) << m->name;
        EXPECT_NEAR(halves, 0.5, 1e-12) << m->name;  // half stops take one half on every reel
        // With a single range R there are 2R + 1 stops: the two ends take 1 / (4R) each and the 2R
        // - 1 between them 1 / (2R). For R = 6 that is 2/24 + 11/12 = 1. Two-range machines mix
        // two such laws and are checked in the next test.
        if (!m->freeDraw.twoRanges()) {
            const int R = m->topStop;
            EXPECT_NEAR(p.front(), 1.0 / (4 * R), 1e-12) << m->name;
            EXPECT_NEAR(p.back(), 1.0 / (4 * R), 1e-12) << m->name;
            for (size_t k = 1; k + 1 < p.size(); ++k) EXPECT_NEAR(p[k], 1.0 / (2 * R), 1e-12) << m->name << " " << k;
        }
    }
}

TEST(FreeDraw, TwoRangeMachinesDrawTheRangePerReel) {
    const MachineDefinition& two = M("two");
    // The first value picks the range: below 0.9 the reel draws from 0 to 5, from 0.9 on from 0 to
    // 7.
    EXPECT_EQ(freeDrawRange(two.freeDraw, 0.0), 5);
    EXPECT_EQ(freeDrawRange(two.freeDraw, 0.8999), 5);
    EXPECT_EQ(freeDrawRange(two.freeDraw, 0.9), 7);
    std::vector<double> p = par::freeDrawChances(two);
    // Only the long range reaches stop 7, as its end stop: 0.1 times 1/28 is 1/280. Stops that
    // both ranges reach add the two weighted chances, as at stop 5 below.
    EXPECT_NEAR(p[14], 1.0 / 280, 1e-15);            // stop 7
    EXPECT_NEAR(p[12], 0.1 / 14, 1e-15);             // stop 6
    EXPECT_NEAR(p[10], 0.9 / 20 + 0.1 / 14, 1e-15);  // stop 5: end of the short range
    EXPECT_NEAR(p[0], 0.9 / 20 + 0.1 / 28, 1e-15);   // stop 0
    // Each reel draws its range chance first, then the stop: two values per reel.
    std::deque<double> q{0.95, 0.999, 0.1, 0.999, 0.95, 0.5};
    // Hands out the queued values in order and removes them, so the queue left at the end shows
    // how many were used.
    auto next = [&] {
        double r = q.front();
        q.pop_front();
        return r;
    };
    // The second random, 50, is above 14, so no forced row can replace the drawn stops.
    SpinRandoms free{50, 50};
    // 0.95 picks range 7, then floor(14 * 0.999 + 0.5) / 2 gives 7. Reel 2 takes range 5 from 0.1
    // and the same 0.999 gives 5. Reel 3 is back on range 7, where 0.5 gives floor(7.5) / 2 = 3.5.
    EXPECT_EQ(drawReelStop(two, 1, free, next), 7);
    EXPECT_EQ(drawReelStop(two, 2, free, next), 5);
    EXPECT_EQ(drawReelStop(two, 3, free, next), 3.5);
    EXPECT_TRUE(q.empty());
}

// Forced draws: (machine, oddRandom) -> stops of reels 1..3, -1 where the free draw stays.
TEST(ForcedDraw, BandTablesGiveTheRowsStops) {
    // The rows probe the edges of the bands. On "one", odd values 0 and 4 set only reel 3, to stop
    // 6, and 5 already sets all three reels to 0. At 100 "one" has no row and keeps the free draw,
    // while "ten" still has one.
    struct Case {
        const char* m;
        int odd;
        double s1, s2, s3;
    };
    // clang-format off
    const Case cases[] = {
        {"one", 0, -1, -1, 6},   {"one", 4, -1, -1, 6},   {"one", 5, 0, 0, 0},    {"one", 16, 1, 1, 1},
        {"one", 17, 5, 5, 5},    {"one", 66, 2, 2, 2},    {"one", 99, 3, 3, 3},   {"one", 100, -1, -1, -1},
        {"ten", 3, 2, 2, 5},     {"ten", 12, 2, 2, 2},    {"ten", 100, 2, 2, 2},  {"ten", 9, 0, 0, 0},
        {"two", 3, -1, -1, 7},   {"two", 7, 0, 0, 6},     {"six", 9, 0, 0, 6},    {"seven", 4, 0, 0, 0},
        {"two", 28, 5, 5, 5},    {"two", 100, -1, -1, -1},
        {"eight", 7, 6, 6, 6},   {"eight", 6, 0, 0, 0},   {"eight", 100, -1, -1, -1},
        {"five", 0, 2, 2, 8},    {"five", 3, 2, 2, 8},    {"five", 100, 2, 2, 2}, {"five", 14, 3, 3, 3},
        {"five", 79, 3, 3, 3},   {"five", 7, 7, 7, 7},
        {"nine", 6, 0, 6, 0},    {"nine", 9, 0, 8, 0},    {"nine", 5, 0, 0, 0},   {"nine", 16, 7, 7, 7},
        {"nine", 2, -1, -1, 8},
        {"three", 5, 0, 0, 0},   {"four", 27, 11, 11, 11}, {"three", 4, -1, -1, 8}, {"four", 100, -1, -1, -1},
    };
    // clang-format on
    for (const Case& c : cases) {
        const MachineDefinition& m = M(c.m);
        const double expected[3] = {c.s1, c.s2, c.s3};
        for (int reel = 1; reel <= 3; ++reel) {
            // 14 is the highest second random that still forces the spin; 15 below is the first
            // that leaves it free, so the pair pins the threshold from both sides.
            SpinRandoms forced{c.odd, 14};
            // A free draw of 0.5 (never a band's stop) shows whether the row replaced it.
            double stop = applyForcedDraw(m, reel, forced, 0.5);
            EXPECT_EQ(stop, expected[reel - 1] < 0 ? 0.5 : expected[reel - 1])
                << c.m << " odd " << c.odd << " reel " << reel;
            SpinRandoms freeSpin{c.odd, 15};  // 15 is a free spin
            EXPECT_EQ(applyForcedDraw(m, reel, freeSpin, 0.5), 0.5) << c.m;
        }
    }
}

// Compares the simulation's draw with the game's for each odd value and reel, with win values on
// both sides of the threshold and at both ends.
TEST(ForcedDraw, SimulationDrawMatchesTheGameDrawEverywhere) {
    // The fixed seed makes a failure repeat with the same values.
    PcgSource src(99);
    for (const MachineDefinition* m : allMachines()) {
        par::FastDraw f = par::fastDraw(*m);
        for (int odd = 0; odd <= 100; ++odd)
            for (int win : {0, 14, 15, 100})
                for (int reel = 1; reel <= 3; ++reel)
                    for (int i = 0; i < 20; ++i) {
                        // Two values are enough for one reel, since a two-range machine uses one
                        // for the range and one for the stop.
                        double a = src.next(), b = src.next();
                        // Each path gets its own queue with the same values, so what one takes
                        // does not shift the other.
                        std::deque<double> q1{a, b}, q2{a, b};
                        auto n1 = [&] {
                            double r = q1.front();
                            q1.pop_front();
                            return r;
                        };
                        auto n2 = [&] {
                            double r = q2.front();
                            q2.pop_front();
                            return r;
                        };
                        SpinRandoms sr{odd, win};
                        double game = drawReelStop(*m, reel, sr, n1);
                        int fast = par::fastReelHalfSteps(f, reel, sr, n2);
                        // The game's stop is turned into its half-step index, the form the fast
                        // draw returns, so the two compare as integers.
                        ASSERT_EQ(fast, par::halfIndex(game)) << m->name << " odd " << odd << " reel " << reel;
                        // Both paths must also use up the same number of values. Otherwise equal
                        // stops here would still let later draws from a shared stream drift apart.
                        ASSERT_EQ(q1.size(), q2.size());
                    }
    }
}

TEST(Hooks, LandingLightsFastSpinAndWheelTrigger) {
    // The answers depend on the machine as well as on the two stops: 6 with 0 starts nothing on
    // "one", while 6 with 1 does on "eight".
    EXPECT_TRUE(startsFastSpin(M("one"), 1, 0));
    EXPECT_FALSE(startsFastSpin(M("one"), 6, 0));
    EXPECT_TRUE(startsFastSpin(M("ten"), 0, 0));
    EXPECT_FALSE(startsFastSpin(M("ten"), 0, 1));
    EXPECT_TRUE(startsFastSpin(M("two"), 1, 0));
    EXPECT_FALSE(startsFastSpin(M("two"), 7, 0));
    EXPECT_TRUE(startsFastSpin(M("eight"), 6, 1));
    EXPECT_FALSE(startsFastSpin(M("eight"), 7, 0));
    EXPECT_TRUE(startsFastSpin(M("five"), 7, 1));
    EXPECT_FALSE(startsFastSpin(M("five"), 0, 0.5));
    EXPECT_TRUE(startsFastSpin(M("nine"), 1, 0));
    EXPECT_FALSE(startsFastSpin(M("nine"), 0, 6));
    EXPECT_TRUE(startsFastSpin(M("three"), 9, 0));
    // The reel counts as well as the stop: on "nine" stop 8 lights on reel 2 but not on reel 1.
    EXPECT_TRUE(landingLight(M("nine"), 2, 8));
    EXPECT_FALSE(landingLight(M("nine"), 1, 8));
    EXPECT_TRUE(landingLight(M("eight"), 3, 6));
    EXPECT_TRUE(landingLight(M("five"), 1, 7));
    EXPECT_FALSE(landingLight(M("one"), 1, 0.5));
    EXPECT_TRUE(triggersWheel(M("one"), 6));
    EXPECT_FALSE(triggersWheel(M("one"), -1));  // cleared after the wheel started
    EXPECT_TRUE(triggersWheel(M("five"), 8));
    EXPECT_TRUE(triggersWheel(M("ten"), 5));
}

TEST(Catalogue, FindsEveryMachineByNameAndScreen) {
    ASSERT_FALSE(allMachines().empty());
    for (size_t i = 0; i < allMachines().size(); ++i) {
        const MachineDefinition* m = allMachines()[i];
        // Compares pointers, so a lookup must return the catalogue's own entry. Two machines
        // sharing a name or a screen would fail here, as one lookup key yields one entry.
        EXPECT_EQ(machineByName(m->name), m) << m->name;
        EXPECT_EQ(machineByScreen(m->screen), m) << m->name;
        EXPECT_EQ(m->number, int(i) + 1) << "numbered in catalogue order";
    }
    // The game's machines keep the names and screens that layouts, records and scripts use, and
    // their wheel tables all hold a mean prize of 215/12.
    const std::pair<const char*, const char*> named[] = {
        {"one", "gameOne"}, {"two", "gameTwo"},     {"three", "gameThree"}, {"four", "gameFour"}, {"five", "gameFive"},
        {"six", "gameSix"}, {"seven", "gameSeven"}, {"eight", "gameEight"}, {"nine", "gameNine"}, {"ten", "gameTen"},
    };
    for (const auto& [name, screen] : named) {
        const MachineDefinition* m = machineByName(name);
        // Stops the test before the null result would be dereferenced below.
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->screen, screen);
        int sum = 0;
        for (int p : m->wheelPrizes) sum += p;
        EXPECT_EQ(sum, 215) << name;
    }
    // Lookups match the whole text exactly: a change of case, an empty name or a trailing blank
    // finds nothing.
    for (const char* unknown : {"gameone", "", "one "}) {
        EXPECT_EQ(machineByName(unknown), nullptr) << unknown;
        EXPECT_EQ(machineByScreen(unknown), nullptr) << unknown;
    }
    EXPECT_EQ(machineByName("gameOne"), nullptr) << "a screen name is not a machine name";
}

TEST(Wheel, SegmentAngleAndPrize) {
    EXPECT_EQ(wheelSegment(0.0), 0);
    // 8.5 / 12 is the middle of segment 8, clear of rounding at its edges.
    EXPECT_EQ(wheelSegment(8.5 / 12), 8);
    // The largest double below 1 must stay in segment 11, because an index of 12 would run past
    // the twelve prizes and angles.
    EXPECT_EQ(wheelSegment(1 - 0x1.0p-53), 11);
    const MachineDefinition& one = M("one");
    EXPECT_EQ(one.wheelAngles[8], 240);  // bet 100, segment 8: rests at 240 degrees, pays 4000
    EXPECT_EQ(one.wheelPrizes[8] * 100, 4000);
    EXPECT_EQ(M("nine").wheelAngles[0], 15);
    EXPECT_EQ(M("six").wheelPrizes[0], 15);
    EXPECT_EQ(M("five").wheelPrizes[5], 40);
}

TEST(Logs, ReelStopAndEvaluationTexts) {
    const MachineDefinition& one = M("one");
    EXPECT_TRUE(one.logsAtReelStops);
    // The pair holds the odd random first and the win random second, but the text prints the
    // second one first, as the overall value.
    EXPECT_EQ(reelStopLogText(one, {42, 7}, 3, 6), "overall: 7\n winRandom :42\n selected: spinWheel");
    // A stop with nothing to name leaves the text after "selected: " empty and keeps the blank.
    EXPECT_EQ(reelStopLogText(one, {42, 7}, 3, 2.5), "overall: 7\n winRandom :42\n selected: ");
    EXPECT_EQ(reelStopLogText(M("eight"), {1, 2}, 1, 6), "overall: 2\n winRandom :1\n selected: double");
    const MachineDefinition& nine = M("nine");
    EXPECT_TRUE(nine.logsAtEvaluation);
    EXPECT_FALSE(nine.logsAtReelStops);
    // The text does not simply repeat the landed stops: 0, 0, 0 prints 0, 10, 0, and 1.5, 8, 6
    // prints 1.5, 9, 4.
    EXPECT_EQ(evaluationLogText(evaluate(nine, {0, 0, 0})), "0<>10<>0");
    EXPECT_EQ(evaluationLogText(evaluate(nine, {1.5, 8, 6})), "1.5<>9<>4");
    for (const char* quiet : {"two", "three", "four", "five", "six", "seven", "ten"})
        EXPECT_FALSE(M(quiet).logsAtReelStops || M(quiet).logsAtEvaluation) << quiet;
}

}  // namespace
}  // namespace vel

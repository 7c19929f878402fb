// velmora-par: the exact sheet against the chances each machine's rules imply, the simulation
// against the exact figures, and the output formats.
#include "tools/par/Par.h"

#include "platform/Random.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace vel::par {
namespace {

// Dereferences the lookup directly, so only names from the catalogue may be passed.
const MachineDefinition& M(const char* name) { return *machineByName(name); }

// Stated figures, each with half a unit of its last printed digit as tolerance.
struct Stated {
    const char* machine;
    // Each figure is paired with its tolerance: 4.218 percent with 0.0005 accepts 4.2175 to
    // 4.2185.
    double wheel, wheelTol;           // percent
    double hit, hitTol;               // percent
    double mean, meanTol;             // x bet
    // The defaults let a machine leave out its last figures. One that states a nudge rate but no
    // animation rate has to pass -1 and 0 here to reach the fields behind.
    double anim = -1, animTol = 0;    // percent, -1: not stated
    double nudge = -1, nudgeTol = 0;  // percent
};

class StatedChances : public ::testing::TestWithParam<Stated> {};

// Runs once per stated machine and compares the computed sheet with its figures. Rates are
// fractions in the sheet and percent in the table, hence the factor 100.
TEST_P(StatedChances, SheetMatchesToTheStatedRounding) {
    const Stated& s = GetParam();
    Sheet sh = computeSheet(M(s.machine));
    EXPECT_NEAR(100 * sh.wheelRate, s.wheel, s.wheelTol);
    EXPECT_NEAR(100 * sh.hitFrequency, s.hit, s.hitTol);
    EXPECT_NEAR(sh.meanPay, s.mean, s.meanTol);
    // A negative figure means not stated, so the check is left out rather than compared with -1.
    if (s.anim >= 0) EXPECT_NEAR(100 * sh.jackpotAnimationRate, s.anim, s.animTol);
    if (s.nudge >= 0) EXPECT_NEAR(100 * sh.nudgeRate, s.nudge, s.nudgeTol);
    EXPECT_NEAR(sh.meanWheelPrize, 215.0 / 12, 1e-12);
    // The wheel adds its rate times the mean prize to the line pay. For "one" that is about 2.404
    // + 0.04218 * 17.917 = 3.160 times the bet.
    EXPECT_NEAR(sh.totalReturn, sh.meanPay + sh.wheelRate * 215.0 / 12, 1e-12);
    EXPECT_NEAR(sh.forcedRate, 0.145, 1e-12);
}

// The lambda makes the machine's name the suffix of its test name. GoogleTest needs these suffixes
// to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Machines, StatedChances,
    ::testing::Values(Stated{"one", 4.218, 0.0005, 36.47, 0.005, 2.404, 0.0005},
                      Stated{"ten", 4.93, 0.005, 42.46, 0.005, 3.313, 0.0005},
                      Stated{"two", 0.813, 0.0005, 39.29, 0.005, 2.974, 0.0005},
                      Stated{"six", 0.813, 0.0005, 39.29, 0.005, 3.441, 0.0005},
                      Stated{"seven", 0.813, 0.0005, 39.29, 0.005, 2.352, 0.0005},
                      Stated{"eight", 3.564, 0.0005, 34.94, 0.005, 4.046, 0.0005},
                      Stated{"five", 5.2575, 1e-9, 17.77, 0.005, 4.242, 0.0005},
                      Stated{"nine", 3.182, 0.0005, 33.56, 0.005, 2.594, 0.0005, 0.880, 0.0005},
                      Stated{"three", 4.218, 0.0005, 47.88, 0.005, 2.390, 0.0005, -1, 0, 49.76, 0.005},
                      Stated{"four", 4.218, 0.0005, 47.88, 0.005, 2.508, 0.0005, -1, 0, 49.76, 0.005}),
    [](const auto& info) { return std::string(info.param.machine); });

// A plain test can share the name StatedChances because the parameterised suite is registered
// under the prefix Machines.
TEST(StatedChances, WheelRatesEqualTheirClosedForms) {
    struct Case {
        const char* m;
        double rate;
    };
    // 0.855 is the share of free spins and 0.145 that of forced ones. For "one" a free reel 3
    // lands on its end stop 6 with chance 1/24. A forced spin puts it there for odd values 0 to 4
    // (0.005 + 4 * 0.01 = 0.045), or by the free draw that stays at 100 (0.005 / 24). "ten" and
    // "five" have a row at 100, so they lack that last term.
    const Case cases[] = {
        {"one", 0.855 / 24 + 0.145 * (0.045 + 0.005 / 24)},
        {"ten", 0.855 / 20 + 0.145 * 0.045},
        {"two", 0.855 / 280 + 0.145 * (0.035 + 0.005 / 280)},
        {"eight", 0.855 / 28 + 0.145 * (0.035 + 0.005 / 28)},
        {"five", 0.855 / 18 + 0.145 * 0.035},
        {"nine", 0.855 / 32 + 0.145 * (0.035 + 0.005 / 32)},
        {"three", 0.855 / 24 + 0.145 * (0.045 + 0.005 / 24)},
    };
    for (const Case& c : cases) EXPECT_NEAR(computeSheet(M(c.m)).wheelRate, c.rate, 1e-14) << c.m;
}

// Share of forced spins on which every reel takes one and the same row that names no reel.
double forcedThreeOfAKind(const MachineDefinition& m, int fromOdd, int toOdd) {
    // The total runs over all 101 values, not just those from fromOdd to toOdd, so the result is a
    // share of all forced spins.
    double p = 0, total = 0;
    for (int v = 0; v <= 100; ++v) {
        double pv = spinRandomChance(v);
        total += pv;
        const BandRow* r1 = forcedRow(m, 1, v);
        const BandRow* r2 = forcedRow(m, 2, v);
        const BandRow* r3 = forcedRow(m, 3, v);
        // The rows are compared by address, so two rows with equal stops do not count as one. Once
        // r1 is known to be set, the equalities rule out null for the other two.
        if (v >= fromOdd && v <= toOdd && r1 && r1 == r2 && r2 == r3 && r1->reel == 0) p += pv;
    }
    return p / total;
}

TEST(StatedChances, ForcedSpinShares) {
    // For "one" the missing 0.05 is the reel 3 band, 0.045, and the value 100 without a row,
    // 0.005.
    EXPECT_NEAR(forcedThreeOfAKind(M("one"), 0, 100), 0.95, 1e-12);
    EXPECT_NEAR(forcedThreeOfAKind(M("five"), 0, 100), 0.965, 1e-12);
    // Starting at 10 leaves out values 4 to 9, which are summed separately below.
    EXPECT_NEAR(forcedThreeOfAKind(M("nine"), 10, 100), 0.90, 1e-12);
    // Nine's rows 2 to 4: the three jackpot lines on 6 % of forced spins.
    double lines = 0;
    for (int v = 4; v <= 9; ++v) {
        // Dereferences the row of each reel, so values 4 to 9 must have one for all three.
        Stops s{forcedRow(M("nine"), 1, v)->stop, forcedRow(M("nine"), 2, v)->stop, forcedRow(M("nine"), 3, v)->stop};
        Evaluation e = evaluate(M("nine"), s);
        EXPECT_TRUE(e.jackpotAnimation) << v;
        lines += spinRandomChance(v);
    }
    EXPECT_NEAR(lines, 0.06, 1e-12);
}

// Rebuilds the sheet's totals from its parts, so a line or win bucket that is lost or counted
// twice shows up as a sum that no longer fits.
TEST(Sheet, FiguresHangTogether) {
    for (const MachineDefinition* m : allMachines()) {
        Sheet s = computeSheet(*m);
        double pLines = 0, share = 0, pWins = 0, mean = 0;
        for (const LineFigure& l : s.lines) {
            pLines += l.probability;
            share += l.returnShare;
        }
        for (const WinBucket& b : s.winDistribution) {
            pWins += b.probability;
            mean += b.win * b.probability;
        }
        EXPECT_NEAR(pLines, s.hitFrequency, 1e-12) << m->name;
        // The shares of the lines cover line pay only; the wheel's part of the return fills them
        // up to 1.
        EXPECT_NEAR(share + s.wheelReturn / s.totalReturn, 1, 1e-12) << m->name;
        // The buckets must include the spins that win nothing, or their chances could not reach 1.
        EXPECT_NEAR(pWins, 1, 1e-12) << m->name;
        EXPECT_NEAR(mean, s.totalReturn, 1e-9) << m->name;
        EXPECT_NEAR(s.vi95, 1.959963984540054 * s.sd, 1e-9);
        // An assertion and not an expectation, so that front and back below are not read from an
        // empty list.
        ASSERT_EQ(s.intervals.size(), 15u);
        EXPECT_EQ(s.intervals.front().spins, 1e3);
        EXPECT_EQ(s.intervals.back().spins, 1e7);
        EXPECT_GT(s.largestPay, 0);
        // Hits are whole counts of the cycle.
        for (const LineFigure& l : s.lines) EXPECT_NEAR(l.hits, l.probability * s.cycle, 0.5 + 1e-6 * l.hits);
    }
    Sheet two = computeSheet(M("two"));
    EXPECT_EQ(two.largestPay, 5000);  // jackpot + multiplier + red7
    Sheet eight = computeSheet(M("eight"));
    EXPECT_EQ(eight.largestPay, 2160);
}

TEST(Simulation, IntervalHoldsTheExactReturnOnEveryMachine) {
    for (const MachineDefinition* m : allMachines()) {
        Sheet exact = computeSheet(*m);
        // The seed is fixed, so this check on a random interval gives the same verdict on each
        // run.
        SimResult r = simulate(*m, {3'000'000, 4, 20240601});
        EXPECT_EQ(r.spins, 3'000'000u);
        std::vector<SimFigure> f = simFigures(exact, r);
        ASSERT_FALSE(f.empty());
        // The figures are read by position, so the name is checked to be sure that the first one
        // is the return.
        EXPECT_EQ(f[0].name, "return (pay + wheel) per spin");
        EXPECT_TRUE(f[0].inside()) << m->name << " " << f[0].low << " .. " << f[0].high << " exact " << f[0].exact;
        // The interval needs a real width, or an inside result would say little about the
        // simulation.
        EXPECT_GT(f[0].high - f[0].low, 0);
    }
}

TEST(Simulation, SameSeedSameResultWhateverTheThreads) {
    const MachineDefinition& m = M("three");
    // Three whole chunks and a short fourth are fewer than the five threads used below, so the
    // split cannot come out even.
    const uint64_t n = 3 * kSimChunk + 12345;  // a ragged last chunk
    SimResult a = simulate(m, {n, 1, 7});
    SimResult b = simulate(m, {n, 5, 7});
    SimResult c = simulate(m, {n, 2, 8});
    EXPECT_EQ(a.paySum, b.paySum);
    EXPECT_EQ(a.prizeSum, b.prizeSum);
    EXPECT_EQ(a.hits, b.hits);
    EXPECT_EQ(a.wheels, b.wheels);
    EXPECT_EQ(a.nudged, b.nudged);
    EXPECT_TRUE(a.winSq == b.winSq);
    EXPECT_EQ(a.spins, n);
    EXPECT_NE(a.paySum, c.paySum);  // another seed plays other spins
}

// The simulation's cut-point tables against the game's formulas on both sides of every cut and at
// both ends. As the formulas are nondecreasing in r, agreement there is agreement everywhere.
TEST(Simulation, CutPointTablesEqualTheGameFormulasAtEveryBoundary) {
    // The largest 53-bit draw, the other end from 0.
    const uint64_t last = (uint64_t(1) << 53) - 1;
    auto r = [](uint64_t u) { return unitFromBits(u << 11); };  // the game's conversion of a raw draw
    // Checks one table t against the game's formula f. The table holds the draws at which f steps
    // up, and the checks work on 53-bit integers, so they hit each boundary exactly.
    auto checkTable = [&](const StepTable& t, const std::function<int(double)>& f, const char* what,
                          std::string_view machine) {
        // As each cut raises the value by exactly one, the number of cuts must equal the whole
        // rise from the first draw to the last: 100 for the spin random, 11 for the wheel.
        EXPECT_EQ(t.cuts.size(), size_t(f(r(last)) - f(r(0)))) << what << " " << machine;
        for (uint64_t u : {uint64_t(0), last}) EXPECT_EQ(t.lookup(u), f(r(u))) << what;
        for (uint64_t c : t.cuts) {
            // A cut at 0 would have no draw before it, and c - 1 below would wrap around.
            ASSERT_GT(c, 0u);
            // The formula must step by one exactly at the cut: a cut that is one draw off, or that
            // hides two steps, fails.
            EXPECT_EQ(f(r(c)), f(r(c - 1)) + 1) << what << " " << machine << " cut " << c;
            for (uint64_t u : {c - 2, c - 1, c, c + 1})
                ASSERT_EQ(t.lookup(u), f(r(u))) << what << " " << machine << " u " << u;
        }
        // Every coarse bucket at both ends (a bucket it holds a value for is then that value
        // throughout), and the fine level alone at every cut.
        constexpr uint64_t width = uint64_t(1) << (53 - StepTable::kCoarseBits);
        // Counts the coarse buckets that hold no single value and so need the fine level.
        size_t mixed = 0;
        for (uint64_t lo = 0; lo < last; lo += width) {
            mixed += t.coarse[lo / width] == StepTable::kMixed;
            for (uint64_t u : {lo, lo + width - 1})
                ASSERT_EQ(t.lookup(u), f(r(u))) << what << " " << machine << " u " << u;
        }
        // A bucket is mixed only when a cut falls inside it, so there cannot be more of them than
        // cuts.
        EXPECT_LE(mixed, t.cuts.size()) << what;
        // fineDraw is given the raw 64-bit draw, hence the shift, whereas lookup takes the 53-bit
        // value.
        for (uint64_t c : t.cuts)
            for (uint64_t u : {c - 1, c})
                ASSERT_EQ(t.fineDraw(u << 11), f(r(u))) << what << " " << machine << " u " << u;
    };
    for (const MachineDefinition* m : allMachines()) {
        const SimTables t = simTables(*m);
        checkTable(
            t.spinRandom, [](double x) { return spinRandom(x); }, "spin random", m->name);
        checkTable(
            t.wheel, [](double x) { return wheelSegment(x); }, "wheel", m->name);
        const FreeDraw& fd = m->freeDraw;
        checkTable(
            t.free[0], [&](double x) { return halfIndex(freeDrawStop(fd.range, x)); }, "free", m->name);
        // The second table is compared only where a second range exists.
        if (fd.twoRanges()) {
            checkTable(
                t.free[1], [&](double x) { return halfIndex(freeDrawStop(fd.otherRange, x)); }, "other", m->name);
            // Draws below this cut take the first range and the cut itself already takes the
            // other, so c - 1 and c pin it exactly.
            const uint64_t c = t.firstRangeBelow;
            EXPECT_EQ(freeDrawRange(fd, r(c - 1)), fd.range) << m->name;
            EXPECT_EQ(freeDrawRange(fd, r(c)), fd.otherRange) << m->name;
        }
        // Only the second value decides whether a spin is forced; the 0.5 for the odd random just
        // fills its place.
        const uint64_t f = t.forcedBelow;
        EXPECT_TRUE(isForced(*m, drawSpinRandoms(0.5, r(f - 1)))) << m->name;
        EXPECT_FALSE(isForced(*m, drawSpinRandoms(0.5, r(f)))) << m->name;
    }
    // The stop draw's table is the per-reel free draw with both end stops at half the width.
    const SimTables one = simTables(M("one"));
    // R = 6 has 13 half stops, 0 to 12, and so 12 cuts between them.
    ASSERT_EQ(one.free[0].cuts.size(), 12u);
    EXPECT_EQ(one.free[0].lookup(0), 0);
    EXPECT_EQ(one.free[0].lookup(last), 12);
}

// The fast loop (cut points, buffered draws) plays exactly the spins of the game's own functions:
// two chunks, the second ragged, so every lane, the refill of a few lanes and a partial lane run.
TEST(Simulation, FastPathEqualsTheGameFunctionsSpinForSpin) {
    // The three lengths cover a single spin, a run within one chunk and a run that goes over into
    // a second chunk.
    for (const MachineDefinition* m : allMachines())
        for (uint64_t n : {uint64_t(1), uint64_t(4321), kSimChunk + 4321}) {
            // The fast run uses two threads and the reference one, with the same seed, so each
            // total must agree exactly and not just closely.
            SimResult fast = simulate(*m, {n, 2, 99});
            SimResult ref = simulateReference(*m, {n, 1, 99});
            EXPECT_EQ(fast.spins, n);
            EXPECT_EQ(fast.hits, ref.hits) << m->name << " " << n;
            EXPECT_EQ(fast.wheels, ref.wheels) << m->name << " " << n;
            EXPECT_EQ(fast.anims, ref.anims) << m->name;
            EXPECT_EQ(fast.nudged, ref.nudged) << m->name;
            EXPECT_EQ(fast.paySum, ref.paySum) << m->name << " " << n;
            EXPECT_EQ(fast.prizeSum, ref.prizeSum) << m->name << " " << n;
            EXPECT_TRUE(fast.paySq == ref.paySq && fast.prizeSq == ref.prizeSq && fast.winSq == ref.winSq)
                << m->name << " " << n;
            // Two runs that counted nothing would also agree, so longer runs must show hits; a
            // single spin may well have none.
            if (n > 1000) EXPECT_GT(ref.hits, 0u);
        }
}

// Where no spin or every spin is forced (oddWinRandom never or always under the threshold), the
// fast loop still plays the game's spins.
TEST(Simulation, FastPathAtTheEndsOfTheForcedShare) {
    // The random runs from 0 to 100, so no value is below 0 and each one is below 101.
    for (int threshold : {0, 101}) {
        // Changes a copy, so the shared catalogue entry keeps its threshold for the other tests.
        MachineDefinition m = M("one");
        m.forcedThreshold = threshold;
        const uint64_t n = 20000;
        SimResult fast = simulate(m, {n, 1, 5});
        SimResult ref = simulateReference(m, {n, 1, 5});
        EXPECT_EQ(fast.paySum, ref.paySum) << threshold;
        EXPECT_EQ(fast.hits, ref.hits) << threshold;
        EXPECT_EQ(fast.wheels, ref.wheels) << threshold;
        EXPECT_TRUE(fast.winSq == ref.winSq) << threshold;
    }
    // The two ends play different spins, so the check above tells them apart.
    MachineDefinition never = M("one"), always = M("one");
    never.forcedThreshold = 0;
    always.forcedThreshold = 101;
    EXPECT_NE(simulate(never, {20000, 1, 5}).paySum, simulate(always, {20000, 1, 5}).paySum);
}

TEST(Vectors, OneLinePerLandedTripleInOrder) {
    struct Case {
        const char* m;
        const char* line;
    };
    // Each line starts with the three landed stops, then the three stops after nudging, then the
    // pay. On "three", 0 0.5 0 becomes 0 1 0 and pays 40.
    const Case cases[] = {
        {"one", "0 0 0 0 0 0 100 0 0 1 1 1"},
        {"one", "0 3 1 0 3 1 6 0 0 1 1 0"},
        {"one", "2 2 6 2 2 6 0 0 1 0 0 0"},
        {"two", "0 0 6 0 0 6 100 1 0 1 1 1"},
        {"three", "0.5 9.5 11.5 1 10 12 1 0 0 1 1 1"},
        {"three", "0 0.5 0 0 1 0 40 0 0 1 1 1"},
        {"nine", "0 0 0 0 0 0 100 1 0 1 1 1"},
        {"nine", "1.5 1.5 1.5 1.5 1.5 1.5 0 0 0 0 0 0"},
    };
    for (const Case& c : cases) {
        std::string text = vectorsText(M(c.m));
        // The added newline ties the match to the end of a line, so a line with further digits or
        // fields does not pass.
        EXPECT_NE(text.find(std::string(c.line) + "\n"), std::string::npos) << c.m << ": " << c.line;
    }
    std::string five = vectorsText(M("five"));
    std::istringstream in(five);
    std::string first, second, line;
    std::getline(in, first);
    std::getline(in, second);
    // Starts at 2 because the first two lines have already been read.
    size_t lines = 2;
    while (std::getline(in, line)) ++lines;
    // "five" has 19 half stops per reel, 0 to 9, and each triple gets one line: 19 * 19 * 19 =
    // 6859.
    EXPECT_EQ(lines, 19u * 19u * 19u);
    EXPECT_EQ(first, "0 0 0 0 0 0 150 0 0 1 1 1");
    EXPECT_EQ(second.substr(0, 8), "0 0 0.5 ");  // reel 3 changes fastest
}

TEST(Output, JsonAndSvgCarryTheSheet) {
    std::vector<Sheet> sheets{computeSheet(M("five"))};
    // With true the single sheet becomes a plain object; with false, as below, the result is an
    // array, here with one entry per sheet.
    nlohmann::json j = nlohmann::json::parse(sheetJson(sheets, true));
    EXPECT_EQ(j["machine"], "five");
    // The JSON carries fractions, so the 5.2575 percent stated above appears as 0.052575.
    EXPECT_NEAR(j["wheelRate"].get<double>(), 0.052575, 1e-12);
    EXPECT_EQ(j["lines"].size(), M("five").lines.size());
    EXPECT_EQ(j["returnIntervals"].size(), 15u);
    nlohmann::json all = nlohmann::json::parse(sheetJson({computeSheet(M("one")), computeSheet(M("two"))}, false));
    ASSERT_TRUE(all.is_array());
    EXPECT_EQ(all.size(), 2u);
    std::string svg = sheetSvg(sheets);
    // Searching backwards from position 0 can only match at the very start, so this tests that the
    // text begins with the tag.
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_NE(svg.find("Machine five"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

}  // namespace
}  // namespace vel::par

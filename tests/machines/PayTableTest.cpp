// Every machine's pay examples, jackpot-animation lines, wheel triggers and highlight rules.
#include "machines/Catalogue.h"
#include "machines/MachineDefinition.h"

#include <gtest/gtest.h>

#include <string>

namespace vel {
namespace {

// One spin and its expected result. The stops are doubles because a reel can rest between two
// symbols: "one" on 0, 1.5, 3 pays 6 with only reels 1 and 3 lit. Pay and wheel are independent,
// as "ten" on 2, 2, 5 both pays 2 and triggers the wheel.
struct PayCase {
    const char* machine;
    double s1, s2, s3;
    int pay;
    bool anim = false;
    bool wheel = false;
    const char* highlight = "";  // "110": reels 1 and 2 light up; "" not checked
};

// GoogleTest prints a failing parameter through this operator, which it finds because it sits in
// the same namespace as PayCase. The machine and stops are enough to find the row in the tables.
std::ostream& operator<<(std::ostream& o, const PayCase& c) {
    return o << c.machine << " " << c.s1 << "," << c.s2 << "," << c.s3;
}

class PayTable : public ::testing::TestWithParam<PayCase> {};

// Runs once for each row from allCases. It lands the three stops on the named machine, then
// compares the pay, the animation, the wheel, the line credited with the win and, where the row
// gives one, the highlight.
TEST_P(PayTable, PaysAsTheRulesSay) {
    const PayCase& c = GetParam();
    const MachineDefinition* m = machineByName(c.machine);
    // Must be fatal, since the machine is dereferenced on the next line; a misspelt name in a row
    // ends just that case.
    ASSERT_NE(m, nullptr);
    SpinOutcome o = landAndEvaluate(*m, {c.s1, c.s2, c.s3});
    EXPECT_EQ(o.evaluation.pay, c.pay);
    // The animation flag counts only together with a win, so a row that pays 0 expects false here
    // whatever the evaluation left in the flag.
    EXPECT_EQ(o.evaluation.pay > 0 && o.evaluation.jackpotAnimation, c.anim);
    EXPECT_EQ(o.wheel, c.wheel);
    if (o.evaluation.pay > 0) {
        // A win has to name its pay line. The check is fatal because a negative index cast to
        // size_t would become huge and read far outside the lines.
        ASSERT_GE(o.evaluation.line, 0);
        // The credited line must list the very amount paid, multipliers included. This catches an
        // evaluation that reaches the right pay but reports the wrong line.
        EXPECT_EQ(m->lines[size_t(o.evaluation.line)].pay, c.pay);
    } else {
        // A losing spin must leave all three reels dark, even when it triggers the wheel.
        EXPECT_EQ(o.evaluation.highlight, (std::array<bool, 3>{}));
    }
    if (*c.highlight) {
        std::string got;
        // Builds the string from reel 1 to reel 3, so reels 1 and 3 lit without reel 2 give "101".
        for (bool h : o.evaluation.highlight) got += h ? '1' : '0';
        EXPECT_EQ(got, c.highlight);
    }
}

// clang-format off
const PayCase kOne[] = {
    {"one", 0, 0, 0, 100}, {"one", 0, 0, 1, 270}, {"one", 1, 0, 0, 270}, {"one", 0, 1, 0, 270},
    {"one", 0, 1, 1, 90},  {"one", 1, 1, 1, 30},  {"one", 2, 4, 5, 1},   {"one", 0, 2, 4, 3},
    {"one", 0, 2, 2, 18},  {"one", 0, 0, 4, 72},  {"one", 3, 3, 3, 3},   {"one", 3, 3, 1, 2},
    {"one", 3, 1, 2, 1},   {"one", 0, 3, 1, 6, false, false, "110"},     {"one", 0, 3, 3, 9},
    {"one", 0, 0, 3, 27, false, false, "111"}, {"one", 0, 1, 2, 0},      {"one", 6, 6, 2, 6},
    {"one", 6, 0, 0, 54},  {"one", 0, 0, 6, 0, false, true}, {"one", 2, 2, 6, 0, false, true},
    {"one", 0, 1.5, 3, 6, false, false, "101"}, {"one", 0, 0, 2.5, 0},   {"one", 1.5, 1.5, 1.5, 0},
    {"one", 1, 1, 2, 0, false, false, "000"},   {"one", 2, 2, 2, 6, false, false, "111"},
    {"one", 3, 2, 5, 1, false, false, "100"},
};
// clang-format on
// clang-format off
const PayCase kTen[] = {
    {"ten", 0, 0, 0, 100}, {"ten", 0, 0, 1, 294}, {"ten", 0, 0, 3, 392}, {"ten", 0, 0, 4, 490},
    {"ten", 0, 0, 2, 147}, {"ten", 0, 1, 1, 42},  {"ten", 0, 3, 3, 56},  {"ten", 0, 4, 4, 70},
    {"ten", 0, 2, 2, 21},  {"ten", 0, 1, 3, 7},   {"ten", 0, 2, 1, 14, false, false, "110"},
    {"ten", 1, 3, 4, 1},   {"ten", 2, 2, 1, 2},   {"ten", 2, 1, 3, 1},   {"ten", 1, 1, 1, 6},
    {"ten", 2, 2, 2, 3},   {"ten", 5, 5, 1, 6},   {"ten", 5, 0, 0, 294}, {"ten", 0, 0, 5, 0, false, true},
    {"ten", 2, 2, 5, 2, false, true, "110"},      {"ten", 0, 1.5, 2, 14}, {"ten", 0, 0, 2.5, 0},
};
// clang-format on
// Pays of Two, Six and Seven side by side: {two, six, seven}.
struct Triple {
    // One set of stops for three machines that differ in pay but share the animation, wheel and
    // highlight expectations. A spin on which those differ between the machines cannot be written
    // as a Triple and needs PayCase rows of its own.
    double s1, s2, s3;
    int two, six, seven;
    bool anim = false;
    bool wheel = false;
    const char* hl = "";
};
// clang-format off
const Triple kTwoSixSeven[] = {
    {0, 0, 6, 100, 100, 100, true},  {0, 0, 0, 50, 50, 50, true},  {6, 6, 4, 6, 6, 6},
    {7, 2, 2, 4, 4, 4},              {6, 6, 6, 600, 600, 60},      {7, 7, 7, 0, 0, 0, false, true},
    {0, 0, 7, 0, 0, 0, false, true}, {0, 3, 6, 600, 900, 90, false, false, "110"},
    {1, 1, 6, 2500, 2500, 250},      {0, 0, 5, 32, 72, 72},        {0, 0, 1, 100, 225, 225},
    {0, 1.5, 3, 4, 6, 6, false, false, "101"}, {0, 1, 2, 0, 0, 0}, {1.5, 1.5, 1.5, 0, 0, 0},
    {1, 1, 1, 25, 25, 25},           {0, 1, 1, 50, 75, 75},        {0, 2, 4, 2, 3, 3},
    {2, 3, 6, 200, 200, 20},         {2, 4, 6, 100, 100, 10},      {3, 3, 5, 2, 2, 2},
    {0, 2, 6, 800, 1200, 120},       {1, 0, 6, 5000, 7500, 750},   {2, 4, 5, 1, 1, 1},
};
// clang-format on
// clang-format off
const PayCase kEight[] = {
    {"eight", 0, 0, 0, 120, true},  {"eight", 6, 6, 6, 40, true},  {"eight", 0, 0, 6, 20},
    {"eight", 6, 6, 0, 20},         {"eight", 0, 0, 1, 2160},      {"eight", 0, 6, 1, 180},
    {"eight", 0, 1, 1, 180},        {"eight", 6, 1, 1, 15},        {"eight", 0, 3, 5, 24, false, false, "110"},
    {"eight", 6, 3, 5, 2, false, false, "110"}, {"eight", 1, 3, 5, 1, false, false, "010"},
    {"eight", 7, 7, 7, 0, false, true}, {"eight", 7, 7, 2, 4},     {"eight", 0, 6, 7, 0, false, true},
    {"eight", 0, 0, 0.5, 0},        {"eight", 1, 1, 1, 15},        {"eight", 2, 4, 5, 1},
    {"eight", 0, 2, 4, 12},         {"eight", 6, 2, 4, 1},         {"eight", 0, 6, 3, 36, false, false, "111"},
};
// clang-format on
// clang-format off
const PayCase kFive[] = {
    {"five", 0, 0, 0, 150}, {"five", 7, 7, 7, 100}, {"five", 0, 0, 7, 50}, {"five", 7, 0, 0, 50},
    {"five", 7, 7, 0, 50},  {"five", 0, 7, 7, 50},  {"five", 0, 0, 1, 360}, {"five", 0, 7, 1, 240},
    {"five", 0, 7, 9, 60},  {"five", 0, 7, 8, 0, false, true}, {"five", 0, 7, 0.5, 0},
    {"five", 1, 1, 1, 40},  {"five", 1, 1, 3, 5},   {"five", 0, 1, 1, 120}, {"five", 0, 1, 3, 15},
    {"five", 0, 1, 2, 0},   {"five", 2, 2, 2, 6},   {"five", 0, 2, 2, 12},  {"five", 0, 0, 2, 36},
    {"five", 7, 2, 4, 2, false, false, "111"},      {"five", 2, 4, 5, 1},   {"five", 8, 8, 2, 6},
    {"five", 8, 8, 8, 0, false, true}, {"five", 1, 1.5, 1, 0}, {"five", 2.5, 2.5, 2.5, 0},
    {"five", 1, 1, 2, 0},   {"five", 3, 6, 9, 5},   {"five", 7, 9, 6, 10},  {"five", 5, 5, 5, 10},
};
// clang-format on
// clang-format off
const PayCase kNine[] = {
    {"nine", 0, 0, 0, 100, true}, {"nine", 0, 6, 0, 40, true}, {"nine", 0, 8, 0, 20, true},
    {"nine", 0, 0, 1, 750},  {"nine", 1, 0, 1, 375},  {"nine", 1, 1, 1, 15},  {"nine", 0, 6, 2, 40},
    {"nine", 2, 8, 0, 20},   {"nine", 0, 6, 8, 0, false, true}, {"nine", 0, 1, 1, 30},
    {"nine", 0, 1, 7, 16},   {"nine", 0, 2, 7, 4},    {"nine", 0, 7, 2, 4},   {"nine", 0, 2, 4, 2},
    {"nine", 0, 3, 5, 4, false, false, "110"},        {"nine", 0, 4, 5, 2},   {"nine", 1, 7, 1, 8},
    {"nine", 2, 7, 2, 2},    {"nine", 2, 4, 7, 1},    {"nine", 3, 3, 1, 2, false, false, "110"},
    {"nine", 3, 1, 2, 1, false, false, "100"},        {"nine", 6, 6, 6, 40},  {"nine", 8, 8, 8, 0, false, true},
    {"nine", 6, 1, 6, 0},    {"nine", 0, 6, 1.5, 0},  {"nine", 1.5, 0, 0, 0}, {"nine", 0, 1, 0, 60},
    {"nine", 3, 6, 1, 20, false, false, "110"},       {"nine", 3, 0, 3, 75, false, false, "111"},
};
// clang-format on
// Three and Four: {three, four} on the stops as they rest after any nudge.
struct Pair {
    // Works as Triple does, for two machines: stops 0, 6, 2 pay 4 on "three" and 6 on "four", and
    // both light reels 1 and 2. The stops go straight to the evaluation, so a row must already
    // include the effect of a nudge.
    double s1, s2, s3;
    int three, four;
    bool anim = false;
    bool wheel = false;
    const char* hl = "";
};
// clang-format off
const Pair kThreeFour[] = {
    {0, 0, 0, 100, 100, true}, {1, 4, 7, 10, 10},  {8, 8, 8, 0, 0, false, true}, {8, 8, 3, 6, 6},
    {0, 6, 2, 4, 6, false, false, "110"},          {6, 6, 0, 6, 9},  {0, 1, 0, 40, 90},
    {1, 10, 12, 1, 1},       {1, 1, 2, 1, 1},      {1.5, 6.5, 8.5, 0, 0}, {9, 9, 9, 30, 30},
    {0, 0, 9, 120, 270},     {0, 9, 9, 60, 90},    {6, 6, 1, 2, 2, false, false, "110"},
    {6, 2, 3, 1, 1, false, false, "100"},          {0, 2, 10, 16, 24},    {0, 0, 8, 0, 0, false, true},
    {6, 6, 6, 3, 3},         {0, 1, 2, 2, 3},      {3, 5, 12, 6, 6},
};
// clang-format on

std::vector<PayCase> allCases() {
    // Flattens the tables into one list for the parameterised test. Copying the rows is cheap, and
    // their text pointers stay valid because they point to string literals. A new table has to be
    // added here, or its rows are never run.
    std::vector<PayCase> v;
    for (auto& c : kOne) v.push_back(c);
    for (auto& c : kTen) v.push_back(c);
    for (auto& c : kEight) v.push_back(c);
    for (auto& c : kFive) v.push_back(c);
    for (auto& c : kNine) v.push_back(c);
    // Each row becomes three cases. Stops 0, 3, 6 give "two" paying 600, "six" paying 900 and
    // "seven" paying 90, all three with highlight "110".
    for (auto& t : kTwoSixSeven) {
        v.push_back({"two", t.s1, t.s2, t.s3, t.two, t.anim, t.wheel, t.hl});
        v.push_back({"six", t.s1, t.s2, t.s3, t.six, t.anim, t.wheel, t.hl});
        v.push_back({"seven", t.s1, t.s2, t.s3, t.seven, t.anim, t.wheel, t.hl});
    }
    for (auto& p : kThreeFour) {
        v.push_back({"three", p.s1, p.s2, p.s3, p.three, p.anim, p.wheel, p.hl});
        v.push_back({"four", p.s1, p.s2, p.s3, p.four, p.anim, p.wheel, p.hl});
    }
    return v;
}

// Each case becomes a separate test numbered by its place in the list, so a row inserted in an
// early table renumbers the tests after it. Keep this in mind when filtering by number.
INSTANTIATE_TEST_SUITE_P(Machines, PayTable, ::testing::ValuesIn(allCases()));

// Calls evaluate directly, because only the state each reel's picture should show matters here. On
// "one", "five" and "two" that state is the landed stop plus 1; "nine" uses the value the stop was
// evaluated as.
TEST(Highlight, VisualStatesUseLandedStopsOrNinesEvaluatedValues) {
    // A reel-1 wheel symbol that pays as 1bar shows its own picture's state.
    Evaluation one = evaluate(*machineByName("one"), {6, 6, 2});
    // Stops 6, 6, 2 plus 1 give 7, 7, 3. If the states followed the symbol paid as, reels 1 and 2
    // would show the bar's state instead of the wheel's.
    EXPECT_EQ(one.highlightState, (std::array<double, 3>{7, 7, 3}));
    Evaluation five = evaluate(*machineByName("five"), {8, 8, 2});
    EXPECT_EQ(five.pay, 6);
    EXPECT_EQ(five.highlightState[0], 9);
    Evaluation two = evaluate(*machineByName("two"), {6, 6, 4});
    EXPECT_EQ(two.highlightState[0], 7);
    // Nine shows evaluated value + 1: middle jackpot 11, small multiplier 10, reel-1 stop 8 -> 3.
    Evaluation nine = evaluate(*machineByName("nine"), {0, 0, 0});
    EXPECT_EQ(nine.highlightState, (std::array<double, 3>{1, 11, 1}));
    // Stop 8 means different things on different reels. On reel 1 it is evaluated as 2 and shows
    // 3; in the middle it is evaluated as 9 and shows 10. Reel 3 lands on 2 and shows 3, matching
    // reel 1.
    Evaluation nine2 = evaluate(*machineByName("nine"), {8, 8, 2});
    EXPECT_EQ(nine2.highlightState, (std::array<double, 3>{3, 10, 3}));
    EXPECT_EQ(nine2.pay, 10);  // smallMultiplier between two 1bar: group 8, line d
}

// Having an animation and cutting it go together: each machine in the first list has both, each in
// the second has neither. The pay rows agree, since none for "one", "five" or "ten" expects an
// animation.
TEST(JackpotAnimation, CutAtTheNextSpinOnTheMachinesThatHaveIt) {
    // One, Five and Ten have no jackpot animation; on the game's other machines the next spin cuts it.
    for (const char* name : {"two", "three", "four", "six", "seven", "eight", "nine"}) {
        EXPECT_TRUE(machineByName(name)->hasJackpotAnimation()) << name;
        EXPECT_TRUE(machineByName(name)->cutsJackpotAnimationOnSpin) << name;
    }
    for (const char* name : {"one", "five", "ten"}) {
        EXPECT_FALSE(machineByName(name)->hasJackpotAnimation()) << name;
        EXPECT_FALSE(machineByName(name)->cutsJackpotAnimationOnSpin) << name;
    }
}

// Pins the per-machine settings in one table. Base offset, sound and aspect come from the machine
// definition; unlock level and lobby tile come from its catalogue row, found through the machine's
// number.
TEST(Definition, ScreenItemsOfEachMachine) {
    struct Item {
        const char* m;
        int base;
        const char* sound;
        bool cut;
        bool inverted;
        int level;
        const char* tile;
    };
    const Item items[] = {
        {"one", 235, "spinSnd", false, false, 3, "game3"},     {"two", 235, "spinSnd1", true, false, 6, "game1"},
        {"three", 247, "spinSnd1", false, false, 21, "game5"}, {"four", 247, "spinSnd", false, false, 24, "game6"},
        {"five", 235, "spinSnd", true, false, 1, "game2"},     {"six", 247, "spinSnd1", true, false, 18, "game4"},
        {"seven", 235, "spinSnd", true, false, 12, "game8"},   {"eight", 247, "spinSnd1", true, true, 27, "game9"},
        {"nine", 247, "spinSnd", true, true, 15, "game7"},     {"ten", 235, "spinSnd", false, false, 9, "game10"},
    };
    for (const Item& i : items) {
        const MachineDefinition& m = *machineByName(i.m);
        EXPECT_EQ(m.baseOffset, i.base) << i.m;
        EXPECT_EQ(m.spinSound, i.sound) << i.m;
        EXPECT_EQ(m.cutSpinSoundAtReel3, i.cut) << i.m;
        EXPECT_EQ(m.invertedAspect, i.inverted) << i.m;
        const CatalogueEntry* row = catalogueEntry(m.number);
        // Fatal because the row is read next. It ends the whole test, so the machines after the
        // failing one in the table stay unchecked.
        ASSERT_NE(row, nullptr) << i.m;
        EXPECT_EQ(row->unlockLevel, i.level) << i.m;
        // The lobby tile number is not the machine's number: "one" sits on game3 and "three" on
        // game5. The two must not be used in place of each other.
        EXPECT_EQ("game" + std::to_string(row->lobbyTile), i.tile) << i.m;
        // The expected value is worked out from the name instead of a table column, so giving
        // nudges to another machine means changing this condition.
        EXPECT_EQ(m.hasNudges, m.name == "three" || m.name == "four") << i.m;
    }
    // Reels count from 1 here and stops from 0. The same stop can hold different symbols: on
    // "nine", stop 8 is a multiplier in the middle but the wheel on reel 3. That is why only reel
    // 3 on that stop triggers the wheel in the pay rows.
    EXPECT_EQ(machineByName("nine")->symbolName(2, 8), "smallMultiplier");
    EXPECT_EQ(machineByName("nine")->symbolName(3, 8), "spinWheel");
    EXPECT_EQ(machineByName("three")->symbolName(1, 8), "lowBar");
    EXPECT_EQ(machineByName("three")->symbolName(3, 8), "spinWheel");
    EXPECT_EQ(machineByName("one")->symbolName(1, 13), "");
}

}  // namespace
}  // namespace vel

// Machines One and Ten: one wild (`jackpot`) with factors J and J x J, three bars, `cherry`, and the
// wheel symbol that counts as `1bar` on reels 1 and 2. Ten is One without `red7`, factors 7 and 49.
#include "machines/RuleKit.h"
#include "machines/Machines.h"

namespace vel {
namespace {

using namespace rules;

// The ordinary symbols of a classic machine in the order its lines list them, each with its
// three-of-a-kind pay (which is also the value the wild multiplies).
struct ClassicSymbol {
    // The stop number on this machine's strip, compared after the wheel has been turned into a
    // bar.
    double value;
    // Whether the symbol may take part in the "any bars" rows.
    bool bar;
};
struct Classic {
    double wheelStop;  // on reels 1 and 2 counted as `oneBar`
    double oneBar;
    double cherry;
    std::array<ClassicSymbol, 5> symbols;
    // Only the first `count` entries are real. Ten fills its fifth place with value 0, which is
    // also the jackpot's, so loops must stop at `count`.
    int count;
};

// Jackpot and wheel are not among the symbols, so they fall through to false.
bool isBar(const Classic& c, double v) {
    for (int i = 0; i < c.count; ++i)
        if (c.symbols[size_t(i)].value == v) return c.symbols[size_t(i)].bar;
    return false;
}

// Lines: group 1 (three of a kind: jackpot, then the symbols), group 2 (two jackpots: the
// symbols), group 3 (one jackpot: the symbols as a pair, any bars, a cherry), 4 (bars), 5, 6.
Evaluation evaluateClassic(const MachineDefinition& m, const Classic& c, const Stops& landed) {
    Stops v = landed;
    if (v[0] == c.wheelStop) v[0] = c.oneBar;
    if (v[1] == c.wheelStop) v[1] = c.oneBar;
    const int n = c.count;
    // First rows of groups 2, 3 and 4. Group 3 has n pairs plus two extra rows, any bars and a
    // cherry. One has n = 5 and gets 6, 11 and 18; Ten has n = 4 and gets 5, 9 and 15. The last
    // row, g4 + 2, is then 20 or 17, so each table must have exactly that shape.
    const int g2 = 1 + n, g3 = g2 + n, g4 = g3 + n + 2;
    int line = -1;
    // The jackpot is stop 0 on both machines, which is why Classic has no field for it.
    int jackpots = count(v, 0);
    if (allEqual(v)) {
        if (v[0] == 0) line = 0;
        for (int i = 0; i < n && line < 0; ++i)
            if (v[0] == c.symbols[size_t(i)].value) line = 1 + i;
    } else if (jackpots == 2) {
        // Exactly one reel is not a jackpot, and this finds it. If it is the wheel on reel 3, no
        // symbol matches and nothing is paid.
        double other = v[0] != 0 ? v[0] : (v[1] != 0 ? v[1] : v[2]);
        for (int i = 0; i < n && line < 0; ++i)
            if (other == c.symbols[size_t(i)].value) line = g2 + i;
    } else if (jackpots == 1) {
        // The two reels beside the single jackpot, in reel order.
        double a = v[0] == 0 ? v[1] : v[0];
        double b = v[2] == 0 ? v[1] : v[2];
        // An equal pair is looked for before any bars. On One, jackpot with two 2bar gives g3 + 2
        // = 13 and pays 24, where the any-bars row pays 3.
        for (int i = 0; i < n && line < 0; ++i)
            if (a == c.symbols[size_t(i)].value && b == c.symbols[size_t(i)].value) line = g3 + i;
        if (line < 0 && isBar(c, a) && isBar(c, b)) line = g3 + n;
        // Two cherries were matched as a pair above, so this row is for a single one.
        if (line < 0 && (a == c.cherry || b == c.cherry)) line = g3 + n + 1;
    } else if (isBar(c, v[0]) && isBar(c, v[1]) && isBar(c, v[2])) {
        // Three equal bars never get this far, so this is a true mixture such as 1bar, 3bar, 2bar.
        line = g4;
    } else if (count(v, c.cherry) == 2) {
        line = g4 + 1;
    } else if (count(v, c.cherry) == 1) {
        line = g4 + 2;
    }
    // A wheel on reel 1 or 2 is paid as 1bar but highlighted as the wheel, because `shown` takes
    // the landed stops.
    Evaluation e = result(m, line, v, landed);
    narrowHighlight(e, c.cherry, std::array<double, 1>{0});
    return e;
}

// ---- Machine One ----

constexpr Classic kOne{6, 2, 3, {{{1, false}, {2, true}, {4, true}, {5, true}, {3, false}}}, 5};

// J = 3: a pair of jackpots pays J x J times the symbol's pay, one jackpot J times.
constexpr int kOneJ = 3;
// clang-format off
constexpr PayLine kOneLines[] = {
    {"1.1", "three jackpot", 100},                       {"1.2", "three red7", 30},
    {"1.3", "three 1bar", 6},                            {"1.4", "three 2bar", 8},
    {"1.5", "three 3bar", 10},                           {"1.6", "three cherry", 3},
    {"2.1", "two jackpot + red7", 30 * kOneJ * kOneJ},   {"2.2", "two jackpot + 1bar", 6 * kOneJ * kOneJ},
    {"2.3", "two jackpot + 2bar", 8 * kOneJ * kOneJ},    {"2.4", "two jackpot + 3bar", 10 * kOneJ * kOneJ},
    {"2.5", "two jackpot + cherry", 3 * kOneJ * kOneJ},  {"3.1", "jackpot + two red7", 30 * kOneJ},
    {"3.2", "jackpot + two 1bar", 6 * kOneJ},            {"3.3", "jackpot + two 2bar", 8 * kOneJ},
    {"3.4", "jackpot + two 3bar", 10 * kOneJ},           {"3.5", "jackpot + two cherry", 3 * kOneJ},
    {"3.6", "jackpot + two bars", kOneJ},                {"3.7", "jackpot + a cherry", 2 * kOneJ},
    {"4", "three bars, any mix", 1},                     {"5", "two cherry", 2},
    {"6", "one cherry", 1},
};
// clang-format on

// clang-format off
constexpr BandRow kOneBands[] = {
    {0, 5, 3, 6}, {5, 10, 0, 0}, {10, 17, 0, 1}, {17, 27, 0, 5},
    {27, 42, 0, 4}, {42, 67, 0, 2}, {67, 100, 0, 3},
};
// clang-format on

Evaluation evaluateOne(const MachineDefinition& m, const Stops& s) { return evaluateClassic(m, kOne, s); }

// ---- Machine Ten ----

constexpr Classic kTen{5, 1, 2, {{{1, true}, {3, true}, {4, true}, {2, false}, {0, false}}}, 4};

// J = 7, the same shape as One's without red7.
constexpr int kTenJ = 7;
// clang-format off
constexpr PayLine kTenLines[] = {
    {"1.1", "three jackpot", 100},                       {"1.2", "three 1bar", 6},
    {"1.3", "three 2bar", 8},                            {"1.4", "three 3bar", 10},
    {"1.5", "three cherry", 3},                          {"2.1", "two jackpot + 1bar", 6 * kTenJ * kTenJ},
    {"2.2", "two jackpot + 2bar", 8 * kTenJ * kTenJ},    {"2.3", "two jackpot + 3bar", 10 * kTenJ * kTenJ},
    {"2.4", "two jackpot + cherry", 3 * kTenJ * kTenJ},  {"3.1", "jackpot + two 1bar", 6 * kTenJ},
    {"3.2", "jackpot + two 2bar", 8 * kTenJ},            {"3.3", "jackpot + two 3bar", 10 * kTenJ},
    {"3.4", "jackpot + two cherry", 3 * kTenJ},          {"3.5", "jackpot + two bars", kTenJ},
    {"3.6", "jackpot + a cherry", 2 * kTenJ},            {"4", "three bars, any mix", 1},
    {"5", "two cherry", 2},                              {"6", "one cherry", 1},
};
// clang-format on

// clang-format off
constexpr BandRow kTenBands[] = {
    {0, 5, 3, 5}, {5, 10, 0, 0}, {17, 27, 0, 4}, {27, 42, 0, 3}, {42, 67, 0, 1},
    {0, 0, 0, 2, true},
};
// clang-format on

// What the player reads for the symbols and group words of the pay lines' labels.
constexpr auto kNames = classicNames();
constexpr std::array<std::string_view, 7> kOneStrip{"jackpot", "red7", "1bar", "cherry", "2bar", "3bar", "spinWheel"};
// Dropping red7 moves every later symbol down by one: 1bar is stop 1 here and stop 2 on One. The
// two Classic descriptions therefore can't share numbers.
constexpr std::array<std::string_view, 6> kTenStrip{"jackpot", "1bar", "cherry", "2bar", "3bar", "spinWheel"};

}  // namespace

Evaluation evaluateTenRules(const MachineDefinition& m, const Stops& s) { return evaluateClassic(m, kTen, s); }

// Listed in the catalogue (machines/Catalogue.cpp), which declares it beside its row.
extern const MachineDefinition machineOne;
constinit const MachineDefinition machineOne{
    .name = "one",
    .number = 1,
    .screen = "gameOne",
    .paychart = "gameOnePaychart",
    .symbols = sameStrip(kOneStrip),
    .topStop = 6,
    .baseOffset = 235,
    .freeDraw = {6},
    .forcedThreshold = 15,
    .bands = kOneBands,
    .landingLights = {StopSet{0}, StopSet{0}, StopSet{0}},
    .fastSpin = {StopSet{0, 1}, StopSet{0, 1}},
    .spinSound = "spinSnd",
    .cutSpinSoundAtReel3 = false,
    .logsAtReelStops = true,
    .logsAtEvaluation = false,
    .hasNudges = false,
    .evaluate = evaluateOne,
    .lines = kOneLines,
    .constants = {kOneJ, 0, 0},
    .cutsJackpotAnimationOnSpin = false,
    .symbolNames = kNames,
    .wheelTriggerStop = 6,
    .wheelPrizes = kWheelPrizesA,
    .wheelAngles = kWheelAnglesWhole,
    .invertedAspect = false,
};

// Listed in the catalogue (machines/Catalogue.cpp), which declares it beside its row.
extern const MachineDefinition machineTen;
constinit const MachineDefinition machineTen{
    .name = "ten",
    .number = 10,
    .screen = "gameTen",
    .paychart = "gameTenPaychart",
    .symbols = sameStrip(kTenStrip),
    .topStop = 5,
    .baseOffset = 235,
    .freeDraw = {5},
    .forcedThreshold = 15,
    .bands = kTenBands,
    .landingLights = {StopSet{0}, StopSet{0}, StopSet{0}},
    .fastSpin = {StopSet{0}, StopSet{0}},
    .spinSound = "spinSnd",
    .cutSpinSoundAtReel3 = false,
    .logsAtReelStops = false,
    .logsAtEvaluation = false,
    .hasNudges = false,
    .evaluate = evaluateTenRules,
    .lines = kTenLines,
    .constants = {kTenJ, 0, 0},
    .cutsJackpotAnimationOnSpin = false,
    .symbolNames = kNames,
    .wheelTriggerStop = 5,
    .wheelPrizes = kWheelPrizesA,
    .wheelAngles = kWheelAnglesWhole,
    .invertedAspect = false,
};

}  // namespace vel

// Machine Nine: the middle reel multiplies. Each stop is first turned into an evaluated value that
// depends on the reel (reel 2's jackpot is 10, its multipliers 6 and 9); the rules then read those.
#include "machines/RuleKit.h"
#include "machines/Machines.h"

namespace vel {
namespace {

using namespace rules;

constexpr double kJackpot = 0, kRed7 = 1, kOneBar = 2, kCherry = 3, kTwoBar = 4, kThreeBar = 5, kBigMultiplier = 6,
                 kBarSeven = 7, kWheel = 8, kSmallMultiplier = 9, kMiddleJackpot = 10;

// barSeven belongs to all three groups, so it can complete a line of sevens, of 1bar or of any
// bars. The groups overlap, and the order in which they are tested decides the pay.
bool inA(double v) { return v == kRed7 || v == kBarSeven; }
bool inB(double v) { return v == kOneBar || v == kBarSeven; }
bool inC(double v) { return v == kOneBar || v == kTwoBar || v == kThreeBar || v == kBarSeven; }

// Evaluated values, in the order the remapping runs.
Stops evaluatedValues(const Stops& s) {
    Stops v = s;
    // Giving the middle jackpot its own value keeps 0 for the outer reels. Three landed jackpots
    // become 0, 10, 0, so they are not "all equal" and are paid through middleLine.
    if (v[1] == 0) v[1] = kMiddleJackpot;
    if (v[0] == 8) v[0] = kOneBar;
    // Stop 8 is a multiplier on reel 2 but the wheel on the outer reels. No new value matches a
    // later test for its reel, so a reel is changed at most once.
    if (v[1] == 8) v[1] = kSmallMultiplier;
    // Stop 6 multiplies only in the middle; on an outer reel it plays as 2bar. Reel 3's stop 8 is
    // left as the wheel and matches no group.
    if (v[0] == 6) v[0] = kTwoBar;
    if (v[2] == 6) v[2] = kTwoBar;
    return v;
}

// clang-format off
enum Line {
    L11, L12, L13, L14, L15, L16,
    L21, L22, L23, L24, L25, L26, L27, L28, L29,
    M3, M4 = M3 + 6, M5 = M4 + 6,      // table M: red7, barSeven, 1bar, 2bar, 3bar, cherry
    P6 = M5 + 6, P7 = P6 + 10, P8 = P7 + 10, P9 = P8 + 10, // table P: lines a .. j
    L101 = P9 + 10, L102, L103, L104, L105,
};
// clang-format on

// Table M: the single outer symbol beside one outer jackpot.
int tableM(double s, int first) {
    // Must match the row order in NINE_M. With the big multiplier in the middle and 2bar outside,
    // i = 3 gives M3 + 3, which pays 4 x 20 = 80.
    constexpr double order[] = {kRed7, kBarSeven, kOneBar, kTwoBar, kThreeBar, kCherry};
    for (int i = 0; i < 6; ++i)
        if (s == order[i]) return first + i;
    return -1;
}

// Table P: a pair, lines a to j in order.
int tableP(double a, double b, int first) {
    // Tests run from the narrowest pair to the widest, and the offsets are the rows a to j of
    // NINE_P, so neither order can change alone.
    if (a == kRed7 && b == kRed7) return first + 0;
    if (a == kBarSeven && b == kBarSeven) return first + 1;
    if (inA(a) && inA(b)) return first + 2;
    if (a == kOneBar && b == kOneBar) return first + 3;
    if (a == kTwoBar && b == kTwoBar) return first + 4;
    if (a == kThreeBar && b == kThreeBar) return first + 5;
    if (a == kCherry && b == kCherry) return first + 6;
    // Two 1bar and two barSeven are already taken, leaving one of each. This must come before the
    // any-bar test, which would match too and pay half as much.
    if (inB(a) && inB(b)) return first + 7;
    if (inC(a) && inC(b)) return first + 8;
    if (a == kCherry || b == kCherry) return first + 9;
    // Reached by pairs without a common group, such as red7 with 2bar, or a wheel beside anything
    // but a cherry.
    return -1;
}

// The bars run from 3bar down to 1bar here, the reverse of table M. No jackpot is listed because
// the middle one is 10 and never equals the outer ones.
int threeOfAKindLine(double s) {
    if (s == kRed7) return L11;
    if (s == kBarSeven) return L12;
    if (s == kThreeBar) return L13;
    if (s == kTwoBar) return L14;
    if (s == kOneBar) return L15;
    if (s == kCherry) return L16;
    return -1;
}

// Covers every value reel 2 can have after the remapping, so two outer jackpots always pay. An
// ordinary symbol in the middle pays four times its three-of-a-kind amount: red7 gives 4 x 15 =
// 60.
int middleLine(double s) {
    if (s == kMiddleJackpot) return L21;
    if (s == kBigMultiplier) return L22;
    if (s == kSmallMultiplier) return L23;
    if (s == kRed7) return L24;
    if (s == kBarSeven) return L25;
    if (s == kOneBar) return L26;
    if (s == kTwoBar) return L27;
    if (s == kThreeBar) return L28;
    if (s == kCherry) return L29;
    return -1;
}

Evaluation evaluateNine(const MachineDefinition& m, const Stops& landed) {
    Stops v = evaluatedValues(landed);
    bool j1 = v[0] == kJackpot, j3 = v[2] == kJackpot;
    double mid = v[1];
    int line = -1;
    if (allEqual(v)) {
        line = threeOfAKindLine(v[0]);
    } else if (j1 && j3) {
        line = middleLine(mid);
    } else if (j1 || j3) {
        double other = j1 ? v[2] : v[0];
        if (mid == kBigMultiplier)
            line = tableM(other, M3);
        else if (mid == kSmallMultiplier)
            line = tableM(other, M4);
        else if (mid == kMiddleJackpot)
            line = tableM(other, M5);
        else
            line = tableP(mid, other, P6);
    } else if (mid == kBigMultiplier) {
        line = tableP(v[0], v[2], P7);
    } else if (mid == kSmallMultiplier) {
        line = tableP(v[0], v[2], P8);
    } else if (mid == kMiddleJackpot) {
        line = tableP(v[0], v[2], P9);
    } else if (inA(v[0]) && inA(v[1]) && inA(v[2])) {
        line = L101;
    } else if (inB(v[0]) && inB(v[1]) && inB(v[2])) {
        line = L102;
    } else if (inC(v[0]) && inC(v[1]) && inC(v[2])) {
        line = L103;
    } else if (count(v, kCherry) == 2) {
        line = L104;
    } else if (count(v, kCherry) == 1) {
        line = L105;
    }
    Evaluation e = result(m, line, v, v);  // the highlight shows evaluated value + 1
    narrowHighlight(e, kCherry, std::array<double, 4>{kJackpot, kBigMultiplier, kSmallMultiplier, kMiddleJackpot});
    return e;
}

#define NINE_M(g, f, name)                                                                                            \
    {g " red7", name " + red7", 15 * f}, {g " barSeven", name " + barSeven", 12 * f},                                 \
        {g " 1bar", name " + 1bar", 2 * f}, {g " 2bar", name " + 2bar", 4 * f}, {g " 3bar", name " + 3bar", 6 * f}, { \
        g " cherry", name " + cherry", 3 * f                                                                          \
    }
#define NINE_P(g, f, name)                                                                                         \
    {g "a", name ": two red7", 15 * f}, {g "b", name ": two barSeven", 12 * f},                                    \
        {g "c", name ": two of red7/barSeven", 8 * f}, {g "d", name ": two 1bar", 2 * f},                          \
        {g "e", name ": two 2bar", 4 * f}, {g "f", name ": two 3bar", 6 * f}, {g "g", name ": two cherry", 3 * f}, \
        {g "h", name ": two of 1bar/barSeven", 2 * f}, {g "i", name ": two bars, any mix", 1 * f}, {               \
        g "j", name ": a cherry", 2 * f                                                                            \
    }

// clang-format off
constexpr PayLine kLines[] = {
    {"1.1", "three red7", 15},   {"1.2", "three barSeven", 12}, {"1.3", "three 3bar", 6},
    {"1.4", "three 2bar", 4},    {"1.5", "three 1bar", 2},      {"1.6", "three cherry", 3},
    {"2.1", "jackpot, jackpot, jackpot", 100, true},
    {"2.2", "jackpot, bigMultiplier, jackpot", 40, true},
    {"2.3", "jackpot, smallMultiplier, jackpot", 20, true},
    {"2.4", "outer jackpots + red7", 60},   {"2.5", "outer jackpots + barSeven", 48},
    {"2.6", "outer jackpots + 1bar", 8},    {"2.7", "outer jackpots + 2bar", 16},
    {"2.8", "outer jackpots + 3bar", 24},   {"2.9", "outer jackpots + cherry", 12},
    NINE_M("3", 20, "jackpot, bigMultiplier"),
    NINE_M("4", 10, "jackpot, smallMultiplier"),
    NINE_M("5", 50, "jackpot, middle jackpot"),
    NINE_P("6", 2, "outer jackpot"),
    NINE_P("7", 10, "bigMultiplier"),
    NINE_P("8", 5, "smallMultiplier"),
    NINE_P("9", 25, "middle jackpot"),
    {"10.1", "three of red7/barSeven", 8},  {"10.2", "three of 1bar/barSeven", 2},
    {"10.3", "three bars, any mix", 1},     {"10.4", "two cherry", 2},
    {"10.5", "one cherry", 1},
};
// clang-format on
#undef NINE_M
#undef NINE_P
// Stops the build when a row is missing or extra (78 are expected), but it can't notice two rows
// that changed places.
static_assert(std::size(kLines) == L105 + 1);

// clang-format off
constexpr BandRow kBands[] = {
    {0, 4, 3, 8},    {4, 6, 0, 0},    {6, 8, 2, 6},    {6, 8, 0, 0},
    {8, 10, 2, 8},   {8, 10, 0, 0},   {10, 16, 0, 1},  {16, 22, 0, 7},
    {22, 30, 0, 5},  {30, 43, 0, 4},  {43, 65, 0, 2},  {65, 100, 0, 3},
};
// clang-format on

// What the player reads for the symbols and group words of the pay lines' labels.
// clang-format off
constexpr SymbolName kNamesOwn[] = {
    {"barSeven", "Bar Seven", "Bar Sevens"}, {"bigMultiplier", "10X", "10X"},
    {"smallMultiplier", "5X", "5X"},
};
// clang-format on
constexpr auto kNames = classicNamesAnd(kNamesOwn);
// Reel 2 carries the two multipliers; stop 8 on reels 1 and 3 is the wheel picture.
constexpr std::array<std::array<std::string_view, kMaxTopStop + 1>, 3> kStrips{{
    {"jackpot", "red7", "1bar", "cherry", "2bar", "3bar", "bigMultiplier", "barSeven", "spinWheel"},
    {"jackpot", "red7", "1bar", "cherry", "2bar", "3bar", "bigMultiplier", "barSeven", "smallMultiplier"},
    {"jackpot", "red7", "1bar", "cherry", "2bar", "3bar", "bigMultiplier", "barSeven", "spinWheel"},
}};

// The rules count stop 6 on reels 1 and 3 as 2bar and stop 8 on reel 1 as 1bar; the strip shows so.
constexpr StripPicture kStripPictures[] = {{1, 6, "2bar"}, {3, 6, "2bar"}, {1, 8, "1bar"}};
// The highlight shows what the rules evaluated: value 8 the wheel, 9 the small multiplier and 10
// reel 2's jackpot.
constexpr std::string_view kHighlightSymbols[] = {
    "jackpot",       "red7",     "1bar",      "cherry",          "2bar",   "3bar",
    "bigMultiplier", "barSeven", "spinWheel", "smallMultiplier", "jackpot"};

}  // namespace

// Listed in the catalogue (machines/Catalogue.cpp), which declares it beside its row.
extern const MachineDefinition machineNine;
constinit const MachineDefinition machineNine{
    .name = "nine",
    .number = 9,
    .screen = "gameNine",
    .paychart = "gameNinePaychart",
    .symbols = kStrips,
    .topStop = 8,
    .baseOffset = 247,
    .freeDraw = {8},
    .forcedThreshold = 15,
    .bands = kBands,
    .landingLights = {StopSet{0}, StopSet{0, 6, 8}, StopSet{0}},
    .fastSpin = {StopSet{0, 1}, StopSet{0, 1}},
    .spinSound = "spinSnd",
    .cutSpinSoundAtReel3 = true,
    .logsAtReelStops = false,
    .logsAtEvaluation = true,
    .hasNudges = false,
    .evaluate = evaluateNine,
    .lines = kLines,
    .constants = {0, 0, 0},
    .cutsJackpotAnimationOnSpin = true,
    .symbolNames = kNames,
    .wheelTriggerStop = kWheel,
    .wheelPrizes = kWheelPrizesC,
    .wheelAngles = kWheelAnglesOffset,
    .invertedAspect = true,
    .stripPictures = kStripPictures,
    .highlightSymbols = kHighlightSymbols,
};

}  // namespace vel

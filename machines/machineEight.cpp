// Machine Eight: the wild `jackpot` (12 for one, 144 for two) and the plain wild `double` on every
// reel; stop 7 is the wheel symbol on reel 3 and counts as `1bar` on reels 1 and 2.
#include "machines/RuleKit.h"
#include "machines/Machines.h"

namespace vel {
namespace {

using namespace rules;

// Turns the three stops of a spin into the pay line they win and binds that rule to the machine's
// data. The evaluator first rewrites the wheel on reels 1 and 2, then counts the two wilds and
// tests the cases from most to least specific; helpers turn the leftover symbols into a line
// number. That number is a position in the pay table, so the enum and the table must keep the same
// order and length. The definition at the end passes the evaluator, table, names and strip to the
// rest of the program.
constexpr double kJackpot = 0, kRed7 = 1, kOneBar = 2, kCherry = 3, kTwoBar = 4, kThreeBar = 5, kDouble = 6, kWheel = 7;

// The wheel's value 7 is not a bar, so on reel 3, where it is not rewritten, it breaks a bar line.
bool isBar(double v) { return v == kOneBar || v == kTwoBar || v == kThreeBar; }

// clang-format off
enum Line {
    // Numbering starts at 0, so each enumerator equals the index of its row in `kLines`: L11 is 0
    // and L9 is 40. Inserting a line in one place only would shift the pays of all later lines.
    L11, L12, L13, L14, L15, L16, L17,
    L21, L22, L23, L24, L25, L26,
    L31, L32, L33, L34, L35, L36,
    L41, L42, L43, L44, L45,
    // Groups 5 and 6 share one layout, five equal pairs, then mixed bars, then a cherry, because
    // `pairLine` adds the same offsets to L51 and L61.
    L51, L52, L53, L54, L55, L56, L57,
    L61, L62, L63, L64, L65, L66, L67,
    L7, L8, L9,
};
// clang-format on

// red7, 1bar, 2bar, 3bar, cherry -> consecutive lines from `first`.
int symbolLine(double s, int first) {
    // The offsets follow the table, not the stop numbers: cherry is stop 3 but comes last. With
    // `first` = L22, a 2bar gives L24.
    if (s == kRed7) return first;
    if (s == kOneBar) return first + 1;
    if (s == kTwoBar) return first + 2;
    if (s == kThreeBar) return first + 3;
    if (s == kCherry) return first + 4;
    // Wilds and reel 3's wheel end here, so two jackpots beside that wheel win no line.
    return -1;
}

int threeOfAKindLine(double s) {
    if (s == kJackpot) return L11;
    if (s == kDouble) return L12;
    if (s == kRed7) return L13;
    if (s == kOneBar) return L14;
    if (s == kTwoBar) return L15;
    if (s == kThreeBar) return L16;
    if (s == kCherry) return L17;
    return -1;
}

// A single wild plus a pair: the lines of groups 5 and 6 from `first`.
int pairLine(const Stops& v, double wild, int first) {
    // With exactly one wild, `a` and `b` become the other two reels in order. For {red7, wild,
    // cherry} neither test matches and they are reels 1 and 3; a wild on an outer reel is replaced
    // by the middle one.
    double a = v[0] == wild ? v[1] : v[0];
    double b = v[2] == wild ? v[1] : v[2];
    int line = -1;
    // The equal pair goes first because it also satisfies a later test: jackpot with two cherries
    // must give L55 (36), not L57 (24).
    if (a == b) line = symbolLine(a, first);
    if (line < 0 && isBar(a) && isBar(b)) line = first + 5;
    if (line < 0 && (a == kCherry || b == kCherry)) line = first + 6;
    return line;
}

Evaluation evaluateEight(const MachineDefinition& m, const Stops& landed) {
    Stops v = landed;
    // This must precede all counting and comparing. {7, 2, 2} becomes {2, 2, 2} and wins L14,
    // while three wheels become {2, 2, 7} and win nothing.
    if (v[0] == kWheel) v[0] = kOneBar;
    if (v[1] == kWheel) v[1] = kOneBar;
    int line = -1;
    int jackpots = count(v, kJackpot), doubles = count(v, kDouble);
    // Equal reels are tested before the bar mix, otherwise three 2bar would pay 1 through L7
    // instead of 6 through L15.
    if (allEqual(v)) {
        line = threeOfAKindLine(v[0]);
    } else if (jackpots == 2) {
        double other = remaining(v, kJackpot, kJackpot);
        // The other wild has its own line ahead of the symbols, since `symbolLine` does not know
        // it. A 1bar here gives L23, 4 x 12 x 12 = 576.
        line = other == kDouble ? L21 : symbolLine(other, L22);
    } else if (doubles == 2) {
        double other = remaining(v, kDouble, kDouble);
        line = other == kJackpot ? L31 : symbolLine(other, L32);
    } else if (jackpots == 1 && doubles == 1) {
        // One wild of each kind has to be caught before the single-wild branches, whose `pairLine`
        // would receive the second wild as an ordinary symbol.
        line = symbolLine(remaining(v, kJackpot, kDouble), L41);
    } else if (jackpots == 1) {
        line = pairLine(v, kJackpot, L51);
    } else if (doubles == 1) {
        line = pairLine(v, kDouble, L61);
    } else if (isBar(v[0]) && isBar(v[1]) && isBar(v[2])) {
        line = L7;
    } else if (count(v, kCherry) == 2) {
        // Reached only without wilds; a cherry beside one wild was already settled by `pairLine`.
        line = L8;
    } else if (count(v, kCherry) == 1) {
        line = L9;
    }
    // `line` is still -1 if no case matched. Both the rewritten values and the untouched stops are
    // handed over.
    Evaluation e = result(m, line, v, landed);
    narrowHighlight(e, kCherry, std::array<double, 2>{kJackpot, kDouble});
    return e;
}

// J = 12: two jackpots pay J x J times the symbol's pay, one jackpot J times.
constexpr int kJ = 12;
// clang-format off
constexpr PayLine kLines[] = {
    {"1.1", "three jackpot", 120, true}, {"1.2", "three double", 40, true},
    {"1.3", "three red7", 15},           {"1.4", "three 1bar", 4},
    {"1.5", "three 2bar", 6},            {"1.6", "three 3bar", 10},
    {"1.7", "three cherry", 3},
    {"2.1", "two jackpot + double", 20}, {"2.2", "two jackpot + red7", 15 * kJ * kJ},
    {"2.3", "two jackpot + 1bar", 4 * kJ * kJ},  {"2.4", "two jackpot + 2bar", 6 * kJ * kJ},
    {"2.5", "two jackpot + 3bar", 10 * kJ * kJ}, {"2.6", "two jackpot + cherry", 3 * kJ * kJ},
    {"3.1", "two double + jackpot", 20}, {"3.2", "two double + red7", 15},
    {"3.3", "two double + 1bar", 4},     {"3.4", "two double + 2bar", 6},
    {"3.5", "two double + 3bar", 10},    {"3.6", "two double + cherry", 3},
    {"4.1", "jackpot + double + red7", 15 * kJ}, {"4.2", "jackpot + double + 1bar", 4 * kJ},
    {"4.3", "jackpot + double + 2bar", 6 * kJ},  {"4.4", "jackpot + double + 3bar", 10 * kJ},
    {"4.5", "jackpot + double + cherry", 3 * kJ},
    {"5.1", "jackpot + two red7", 15 * kJ},  {"5.2", "jackpot + two 1bar", 4 * kJ},
    {"5.3", "jackpot + two 2bar", 6 * kJ},   {"5.4", "jackpot + two 3bar", 10 * kJ},
    {"5.5", "jackpot + two cherry", 3 * kJ}, {"5.6", "jackpot + two bars", 12},
    {"5.7", "jackpot + a cherry", 24},
    {"6.1", "double + two red7", 15},    {"6.2", "double + two 1bar", 4},
    {"6.3", "double + two 2bar", 6},     {"6.4", "double + two 3bar", 10},
    {"6.5", "double + two cherry", 3},   {"6.6", "double + two bars", 1},
    {"6.7", "double + a cherry", 2},
    {"7", "three bars, any mix", 1},     {"8", "two cherry", 2},
    {"9", "one cherry", 1},
};
// clang-format on

// clang-format off
constexpr BandRow kBands[] = {
    {0, 4, 3, 7},  {4, 7, 0, 0},   {7, 10, 0, 6},  {10, 17, 0, 1},
    {17, 29, 0, 5}, {29, 43, 0, 4}, {43, 65, 0, 2}, {65, 100, 0, 3},
};
// clang-format on

// What the player reads for the symbols and group words of the pay lines' labels.
constexpr SymbolName kNamesOwn[] = {
    {"double", "2X Wild", "2X Wilds"},
};
constexpr auto kNames = classicNamesAnd(kNamesOwn);
// The position is the stop number, so this order must agree with the constants at the top and with
// the stop sets in the definition.
constexpr std::array<std::string_view, 8> kStrip{"jackpot", "red7", "1bar",   "cherry",
                                                 "2bar",    "3bar", "double", "spinWheel"};

}  // namespace

// Listed in the catalogue (machines/Catalogue.cpp), which declares it beside its row.
extern const MachineDefinition machineEight;
// The `extern` declaration above gives this const object external linkage, which a namespace-scope
// const otherwise lacks. `constinit` makes the compiler reject any initializer that would need to
// run at startup.
constinit const MachineDefinition machineEight{
    .name = "eight",
    .number = 8,
    .screen = "gameEight",
    .paychart = "gameEightPaychart",
    .symbols = sameStrip(kStrip),
    .topStop = 7,
    .baseOffset = 247,
    .freeDraw = {7},
    .forcedThreshold = 15,
    .bands = kBands,
    .landingLights = {StopSet{0, 6}, StopSet{0, 6}, StopSet{0, 6}},
    .fastSpin = {StopSet{0, 1, 6}, StopSet{0, 1, 6}},
    .spinSound = "spinSnd1",
    .cutSpinSoundAtReel3 = true,
    .logsAtReelStops = true,
    .logsAtEvaluation = false,
    .hasNudges = false,
    .evaluate = evaluateEight,
    .lines = kLines,
    .constants = {kJ, 0, 0},
    .cutsJackpotAnimationOnSpin = true,
    .symbolNames = kNames,
    .wheelTriggerStop = 7,
    .wheelPrizes = kWheelPrizesB,
    .wheelAngles = kWheelAnglesWhole,
    .invertedAspect = true,
    .payChartBitmap = {.offOnPress = true, .offAtThrowEnd = false},
};

}  // namespace vel

// Machine Five: two wilds (`jackpot` factor 3, `secondWild` factor 2) whose factors multiply, a
// high group (red7, high3, high6, high9) and a bar group; stop 8 is the wheel symbol on reel 3
// and counts as `1bar` on reels 1 and 2.
#include "machines/RuleKit.h"
#include "machines/Machines.h"

namespace vel {
namespace {

using namespace rules;

// Finds the pay line for three landed stops on a machine with two wilds and two symbol groups, and
// describes that machine as constant data. The evaluator rewrites the wheel on the first two
// reels, counts both wilds and branches on those counts, then lets the helpers pick a line from
// the symbols left over. Lines are plain indexes into the pay table, so enum, table and the
// helpers' symbol order have to change together. No line pays for fewer than three matching reels,
// wilds included.
constexpr double kJackpot = 0, kRed7 = 1, kOneBar = 2, kHigh3 = 3, kTwoBar = 4, kThreeBar = 5, kHigh6 = 6,
                 kSecondWild = 7, kWheel = 8, kHigh9 = 9;

// Neither group contains a wild or the wheel, so the group tests never accept one; wilds are
// handled by their counts beforehand.
bool isHigh(double v) { return v == kRed7 || v == kHigh3 || v == kHigh6 || v == kHigh9; }
bool isBar(double v) { return v == kOneBar || v == kTwoBar || v == kThreeBar; }

// clang-format off
enum Line {
    // L11 is 0 and L72 is 51, matching the 52 rows of `kLines` one for one. The two wilds come
    // first, then the seven symbols in the order used by `symbolLine`.
    L11, L12, L13, L14, L15, L16, L17, L18, L19,
    // In groups 2 and 3 the first line is for the opposite wild, so the symbols start one later,
    // at L22 and L32.
    L21, L22, L23, L24, L25, L26, L27, L28,
    L31, L32, L33, L34, L35, L36, L37, L38,
    L41, L42, L43, L44, L45, L46, L47,
    // Groups 5 and 6 hold seven pairs, then mixed high symbols, then mixed bars, the offsets 0 to
    // 8 that `pairLine` relies on.
    L51, L52, L53, L54, L55, L56, L57, L58, L59,
    L61, L62, L63, L64, L65, L66, L67, L68, L69,
    L71, L72,
};
// clang-format on

// red7, high3, high6, high9, 1bar, 2bar, 3bar -> consecutive lines from `first`.
int symbolLine(double s, int first) {
    // This is the order of the table's rows, not of the stops: high9 is stop 9 but has offset 3.
    // From L22 it gives L25, which pays 10 x 3 x 3 = 90. The values are small whole numbers, so
    // comparing doubles with == is exact.
    constexpr double order[] = {kRed7, kHigh3, kHigh6, kHigh9, kOneBar, kTwoBar, kThreeBar};
    for (int i = 0; i < 7; ++i)
        if (s == order[i]) return first + i;
    // The wilds and an unconverted wheel have no row here; the caller's line then stays negative,
    // which means no win.
    return -1;
}

// One wild and two other reels: the pair lines, then either group in any mix.
int pairLine(const Stops& v, double wild, int first) {
    // Assumes exactly one `wild` among the reels. Whichever end holds it takes the middle reel's
    // value instead, so {2bar, high3, wild} gives 2bar and high3, and a wild in the middle leaves
    // the outer reels as they are.
    double a = v[0] == wild ? v[1] : v[0];
    double b = v[2] == wild ? v[1] : v[2];
    int line = -1;
    // Equal symbols must be tried before the groups, since they also belong to one: jackpot with
    // two red7 gives L51 (120), not the mixed L58 (15).
    if (a == b) line = symbolLine(a, first);
    // Both symbols must come from the same group. Jackpot with red7 and high9 gives L58, with 1bar
    // and 3bar L59, but with red7 and 1bar nothing.
    if (line < 0 && isHigh(a) && isHigh(b)) line = first + 7;
    if (line < 0 && isBar(a) && isBar(b)) line = first + 8;
    return line;
}

Evaluation evaluateFive(const MachineDefinition& m, const Stops& landed) {
    Stops v = landed;
    // Done on a copy, before the counts, so `landed` keeps the real stops for `result`. Reel 3
    // keeps its 8, which fits no line, so a wheel there rules out a win.
    if (v[0] == kWheel) v[0] = kOneBar;
    if (v[1] == kWheel) v[1] = kOneBar;
    int line = -1;
    int jackpots = count(v, kJackpot), seconds = count(v, kSecondWild);
    // Three of a kind has to come before the mixed groups at the end, or three red7 would pay 5
    // instead of 40.
    if (allEqual(v)) {
        if (v[0] == kJackpot)
            line = L11;
        else if (v[0] == kSecondWild)
            line = L12;
        else {
            // The same order as in `symbolLine`, counted from L13 because L11 and L12 belong to
            // the wilds. Three 2bar stop at i = 5, giving L18, which pays 8.
            constexpr double order[] = {kRed7, kHigh3, kHigh6, kHigh9, kOneBar, kTwoBar, kThreeBar};
            for (int i = 0; i < 7 && line < 0; ++i)
                if (v[0] == order[i]) line = L13 + i;
        }
    } else if (jackpots == 2) {
        double other = remaining(v, kJackpot, kJackpot);
        // Two jackpots with high6 give L22 + 2 = L24, 20 x 3 x 3 = 180; with the second wild they
        // take L21, a fixed 50.
        line = other == kSecondWild ? L21 : symbolLine(other, L22);
    } else if (seconds == 2) {
        double other = remaining(v, kSecondWild, kSecondWild);
        line = other == kJackpot ? L31 : symbolLine(other, L32);
    } else if (jackpots == 1 && seconds == 1) {
        // Both factors apply, so high3 gives L42, 30 x 3 x 2 = 180. This test must stay ahead of
        // the single-wild ones, which look at one count only.
        line = symbolLine(remaining(v, kJackpot, kSecondWild), L41);
    } else if (jackpots == 1) {
        line = pairLine(v, kJackpot, L51);
    } else if (seconds == 1) {
        line = pairLine(v, kSecondWild, L61);
    } else if (isHigh(v[0]) && isHigh(v[1]) && isHigh(v[2])) {
        // From here on there are no wilds and no three equal symbols, so only a mix within one
        // group can still win.
        line = L71;
    } else if (isBar(v[0]) && isBar(v[1]) && isBar(v[2])) {
        line = L72;
    }
    // A `line` of -1 is passed on as it is when no case matched.
    return result(m, line, v, landed);  // every win highlights all three reels
}

// J = 3 for the jackpot, K = 2 for the second wild: a pay with wilds is the symbol's pay times them.
constexpr int kJ = 3, kK = 2;
// clang-format off
constexpr PayLine kLines[] = {
    {"1.1", "three jackpot", 150},             {"1.2", "three secondWild", 100},
    {"1.3", "three red7", 40},                 {"1.4", "three high3", 30},
    {"1.5", "three high6", 20},                {"1.6", "three high9", 10},
    {"1.7", "three 1bar", 6},                  {"1.8", "three 2bar", 8},
    {"1.9", "three 3bar", 10},
    {"2.1", "two jackpot + secondWild", 50},   {"2.2", "two jackpot + red7", 40 * kJ * kJ},
    {"2.3", "two jackpot + high3", 30 * kJ * kJ},       {"2.4", "two jackpot + high6", 20 * kJ * kJ},
    {"2.5", "two jackpot + high9", 10 * kJ * kJ},        {"2.6", "two jackpot + 1bar", 36},
    {"2.7", "two jackpot + 2bar", 54},         {"2.8", "two jackpot + 3bar", 72},
    {"3.1", "two secondWild + jackpot", 50},   {"3.2", "two secondWild + red7", 40 * kK * kK},
    {"3.3", "two secondWild + high3", 30 * kK * kK},    {"3.4", "two secondWild + high6", 20 * kK * kK},
    {"3.5", "two secondWild + high9", 10 * kK * kK},     {"3.6", "two secondWild + 1bar", 16},
    {"3.7", "two secondWild + 2bar", 24},      {"3.8", "two secondWild + 3bar", 32},
    {"4.1", "jackpot + secondWild + red7", 40 * kJ * kK}, {"4.2", "jackpot + secondWild + high3", 30 * kJ * kK},
    {"4.3", "jackpot + secondWild + high6", 20 * kJ * kK}, {"4.4", "jackpot + secondWild + high9", 10 * kJ * kK},
    {"4.5", "jackpot + secondWild + 1bar", 24}, {"4.6", "jackpot + secondWild + 2bar", 36},
    {"4.7", "jackpot + secondWild + 3bar", 48},
    {"5.1", "jackpot + two red7", 40 * kJ},        {"5.2", "jackpot + two high3", 30 * kJ},
    {"5.3", "jackpot + two high6", 20 * kJ},        {"5.4", "jackpot + two high9", 10 * kJ},
    {"5.5", "jackpot + two 1bar", 12},         {"5.6", "jackpot + two 2bar", 18},
    {"5.7", "jackpot + two 3bar", 24},         {"5.8", "jackpot + two high, any mix", 15},
    {"5.9", "jackpot + two bars, any mix", 3},
    {"6.1", "secondWild + two red7", 40 * kK},      {"6.2", "secondWild + two high3", 30 * kK},
    {"6.3", "secondWild + two high6", 20 * kK},     {"6.4", "secondWild + two high9", 10 * kK},
    {"6.5", "secondWild + two 1bar", 8},       {"6.6", "secondWild + two 2bar", 12},
    {"6.7", "secondWild + two 3bar", 16},      {"6.8", "secondWild + two high, any mix", 10},
    {"6.9", "secondWild + two bars, any mix", 2},
    {"7.1", "three high, any mix", 5},         {"7.2", "three bars, any mix", 1},
};
// clang-format on

// clang-format off
constexpr BandRow kBands[] = {
    {0, 4, 3, 8},   {4, 7, 0, 0},   {7, 10, 0, 7},  {10, 14, 0, 1}, {14, 20, 0, 3},
    {20, 28, 0, 6}, {28, 40, 0, 9}, {40, 60, 0, 4}, {60, 80, 0, 3}, {0, 0, 0, 2, true},
};
// clang-format on

// What the player reads for the symbols and group words of the pay lines' labels.
// clang-format off
constexpr SymbolName kNamesOwn[] = {
    {"high3", "Crown", "Crowns"}, {"high6", "Diamond", "Diamonds"}, {"high9", "Bell", "Bells"},
    {"secondWild", "Silver Star", "Silver Stars"}, {"high", "High Symbol", "High Symbols"},
};
// clang-format on
constexpr auto kNames = classicNamesAnd(kNamesOwn);
// Indexed by stop number, so entry 8 must stay the wheel, the value that `kWheel` and
// `wheelTriggerStop` also use. The ten entries run from stop 0 to `topStop`, 9.
constexpr std::array<std::string_view, 10> kStrip{"jackpot", "red7",  "1bar",       "high3",     "2bar",
                                                  "3bar",    "high6", "secondWild", "spinWheel", "high9"};

}  // namespace

// Listed in the catalogue (machines/Catalogue.cpp), which declares it beside its row.
extern const MachineDefinition machineFive;
// Ties the rules to the data: `evaluate` yields indexes into `lines`, so these two members must
// always be replaced as a pair. The stop sets name strip positions: 0 and 7 are the wilds, and the
// fast-spin sets add red7 at 1.
constinit const MachineDefinition machineFive{
    .name = "five",
    .number = 5,
    .screen = "gameFive",
    .paychart = "gameFivePaychart",
    .symbols = sameStrip(kStrip),
    .topStop = 9,
    .baseOffset = 235,
    .freeDraw = {9},
    .forcedThreshold = 15,
    .bands = kBands,
    .landingLights = {StopSet{0, 7}, StopSet{0, 7}, StopSet{0, 7}},
    .fastSpin = {StopSet{0, 1, 7}, StopSet{0, 1, 7}},
    .spinSound = "spinSnd",
    .cutSpinSoundAtReel3 = true,
    .logsAtReelStops = false,
    .logsAtEvaluation = false,
    .hasNudges = false,
    .evaluate = evaluateFive,
    .lines = kLines,
    .constants = {kJ, kK, 0},
    .cutsJackpotAnimationOnSpin = false,
    .symbolNames = kNames,
    .wheelTriggerStop = 8,
    .wheelPrizes = kWheelPrizesFive,
    .wheelAngles = kWheelAnglesWhole,
    .invertedAspect = false,
};

}  // namespace vel

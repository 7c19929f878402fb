// Machines Two, Six and Seven: one design with a `multiplier` on reel 3 (factor M) and a wild
// `jackpot` (factor J per jackpot). On reels 1 and 2 stop 6 counts as `2bar` and stop 7 as `1bar`.
#include "machines/RuleKit.h"
#include "machines/Machines.h"

namespace vel {
namespace {

using namespace rules;

constexpr double kJackpot = 0, kRed7 = 1, kOneBar = 2, kCherry = 3, kTwoBar = 4, kThreeBar = 5, kMultiplier = 6,
                 kWheel = 7;

bool isBar(double v) { return v == kOneBar || v == kTwoBar || v == kThreeBar; }

// Line indices of the shared table below.
// clang-format off
enum Line {
    // The enumerators match the rows of Lines::table one for one, with L21 at 6, L31 at 12, L41 at
    // 17, L51 at 24 and L6 at 31. A line added in one place needs its counterpart at the same
    // position in the other.
    L11, L12, L13, L14, L15, L16,
    L21, L22, L23, L24, L25, L26,
    L31, L32, L33, L34, L35,
    L41, L42, L43, L44, L45, L46, L47,
    L51, L52, L53, L54, L55, L56, L57,
    L6, L7, L8,
};
// clang-format on

// The deciding symbol -> line, in the order of the lines (red7, 1bar, 2bar, 3bar, cherry).
int symbolLine(double s, int red7Line) {
    // Groups 2 to 5 list the bars upwards, so one offset works for each of them: 2bar with L41
    // (17) gives 19, L43. In group 2 callers pass L22, because L21 belongs to the multiplier.
    if (s == kRed7) return red7Line;
    if (s == kOneBar) return red7Line + 1;
    if (s == kTwoBar) return red7Line + 2;
    if (s == kThreeBar) return red7Line + 3;
    if (s == kCherry) return red7Line + 4;
    return -1;
}

// Lines 1.x: the order of the table (jackpot, red7, 3bar, 2bar, 1bar, cherry).
int threeOfAKindLine(double s) {
    // Group 1 lists the bars downwards, 3bar first. Using symbolLine with L12 here would swap the
    // pays of 3bar and 1bar.
    if (s == kJackpot) return L11;
    if (s == kRed7) return L12;
    if (s == kThreeBar) return L13;
    if (s == kTwoBar) return L14;
    if (s == kOneBar) return L15;
    if (s == kCherry) return L16;
    return -1;
}

Evaluation evaluateTwoSixSeven(const MachineDefinition& m, const Stops& landed) {
    Stops v = landed;
    for (int i = 0; i < 2; ++i) {
        if (v[size_t(i)] == kWheel)
            v[size_t(i)] = kOneBar;
        else if (v[size_t(i)] == kMultiplier)
            v[size_t(i)] = kTwoBar;
    }
    int line = -1;
    int jackpots = count(v, kJackpot);
    bool multiplier = v[2] == kMultiplier;
    if (allEqual(v)) {
        line = threeOfAKindLine(v[0]);
    } else if (jackpots == 2) {
        if (multiplier)
            line = L21;
        else {
            double other = v[0] != kJackpot ? v[0] : (v[1] != kJackpot ? v[1] : v[2]);
            int l = symbolLine(other, L22);
            line = l;
        }
    } else if (jackpots == 1 && multiplier) {
        double other = v[0] == kJackpot ? v[1] : v[0];
        line = symbolLine(other, L31);
    } else if (jackpots == 1) {
        double a = v[0] == kJackpot ? v[1] : v[0];
        double b = v[2] == kJackpot ? v[1] : v[2];
        if (a == b) line = symbolLine(a, L41);
        if (line < 0 && isBar(a) && isBar(b)) line = L46;
        if (line < 0 && (a == kCherry || b == kCherry)) line = L47;
    } else if (multiplier) {
        if (v[0] == v[1]) line = symbolLine(v[0], L51);
        if (line < 0 && isBar(v[0]) && isBar(v[1])) line = L56;
        if (line < 0 && (v[0] == kCherry || v[1] == kCherry)) line = L57;
    } else if (isBar(v[0]) && isBar(v[1]) && isBar(v[2])) {
        line = L6;
    } else if (count(v, kCherry) == 2) {
        line = L7;
    } else if (count(v, kCherry) == 1) {
        line = L8;
    }
    Evaluation e = result(m, line, v, landed);
    narrowHighlight(e, kCherry, std::array<double, 1>{kJackpot});
    return e;
}

// One table per machine: the pays follow from J and M.
template <int J, int M> struct Lines {
    // clang-format off
    static constexpr PayLine table[] = {
        {"1.1", "three jackpot", 50, true},     {"1.2", "three red7", 25},
        {"1.3", "three 3bar", 8},               {"1.4", "three 2bar", 6},
        {"1.5", "three 1bar", 4},               {"1.6", "three cherry", 3},
        {"2.1", "two jackpot + multiplier", 100, true},
        {"2.2", "two jackpot + red7", 25 * J * J},   {"2.3", "two jackpot + 1bar", 4 * J * J},
        {"2.4", "two jackpot + 2bar", 6 * J * J},    {"2.5", "two jackpot + 3bar", 8 * J * J},
        {"2.6", "two jackpot + cherry", 3 * J * J},
        {"3.1", "jackpot + multiplier + red7", 25 * J * M}, {"3.2", "jackpot + multiplier + 1bar", 4 * J * M},
        {"3.3", "jackpot + multiplier + 2bar", 6 * J * M},  {"3.4", "jackpot + multiplier + 3bar", 8 * J * M},
        {"3.5", "jackpot + multiplier + cherry", 3 * J * M},
        {"4.1", "jackpot + two red7", 25 * J},  {"4.2", "jackpot + two 1bar", 4 * J},
        {"4.3", "jackpot + two 2bar", 6 * J},   {"4.4", "jackpot + two 3bar", 8 * J},
        {"4.5", "jackpot + two cherry", 3 * J}, {"4.6", "jackpot + two bars", 1 * J},
        {"4.7", "jackpot + a cherry", 2 * J},
        {"5.1", "two red7 + multiplier", 25 * M},   {"5.2", "two 1bar + multiplier", 4 * M},
        {"5.3", "two 2bar + multiplier", 6 * M},    {"5.4", "two 3bar + multiplier", 8 * M},
        {"5.5", "two cherry + multiplier", 3 * M},  {"5.6", "two bars + multiplier", 1 * M},
        {"5.7", "a cherry + multiplier", 2 * M},
        {"6", "three bars, any mix", 1},        {"7", "two cherry", 2},
        {"8", "one cherry", 1},
    };
    // clang-format on
};

// Each machine's jackpot factor J and multiplier M, which its pay table and its rules read.
constexpr int kTwoJ = 2, kTwoM = 100, kSixJ = 3, kSixM = 100, kSevenJ = 3, kSevenM = 10;

// clang-format off
constexpr BandRow kBands[] = {
    {0, 4, 3, 7},  {4, 7, 0, 0},   {7, 10, 3, 6},  {7, 10, 0, 0},  {10, 17, 0, 1},
    {17, 29, 0, 5}, {29, 43, 0, 4}, {43, 65, 0, 2}, {65, 100, 0, 3},
};
// clang-format on

// What the player reads for the symbols and group words of the pay lines' labels.
constexpr SymbolName kNames100Own[] = {
    {"multiplier", "100X", "100X"},
};
constexpr auto kNames100 = classicNamesAnd(kNames100Own);
// Machine Seven: its multiplier is worth 10.
constexpr SymbolName kNames10Own[] = {
    {"multiplier", "10X", "10X"},
};
constexpr auto kNames10 = classicNamesAnd(kNames10Own);
constexpr std::array<std::string_view, 8> kStrip{"jackpot", "red7", "1bar",       "cherry",
                                                 "2bar",    "3bar", "multiplier", "spinWheel"};
constexpr FreeDraw kFree{5, 7, 90};

}  // namespace

// Listed in the catalogue (machines/Catalogue.cpp), which declares it beside its row.
extern const MachineDefinition machineTwo;
constinit const MachineDefinition machineTwo{
    .name = "two",
    .number = 2,
    .screen = "gameTwo",
    .paychart = "gameTwoPaychart",
    .symbols = sameStrip(kStrip),
    .topStop = 7,
    .baseOffset = 235,
    .freeDraw = kFree,
    .forcedThreshold = 15,
    .bands = kBands,
    .landingLights = {StopSet{0}, StopSet{0}, StopSet{0}},
    .fastSpin = {StopSet{0, 1}, StopSet{0, 1}},
    .spinSound = "spinSnd1",
    .cutSpinSoundAtReel3 = true,
    .logsAtReelStops = false,
    .logsAtEvaluation = false,
    .hasNudges = false,
    .evaluate = evaluateTwoSixSeven,
    .lines = Lines<kTwoJ, kTwoM>::table,
    .constants = {kTwoJ, 0, kTwoM},
    .cutsJackpotAnimationOnSpin = true,
    .symbolNames = kNames100,
    .wheelTriggerStop = 7,
    .wheelPrizes = kWheelPrizesA,
    .wheelAngles = kWheelAnglesWhole,
    .invertedAspect = false,
    .payChartBitmap = {.offOnPress = false, .offAtThrowEnd = false},
};

// Listed in the catalogue (machines/Catalogue.cpp), which declares it beside its row.
extern const MachineDefinition machineSix;
constinit const MachineDefinition machineSix{
    .name = "six",
    .number = 6,
    .screen = "gameSix",
    .paychart = "gameSixPaychart",
    .symbols = sameStrip(kStrip),
    .topStop = 7,
    .baseOffset = 247,
    .freeDraw = kFree,
    .forcedThreshold = 15,
    .bands = kBands,
    .landingLights = {StopSet{0}, StopSet{0}, StopSet{0}},
    .fastSpin = {StopSet{0, 1}, StopSet{0, 1}},
    .spinSound = "spinSnd1",
    .cutSpinSoundAtReel3 = true,
    .logsAtReelStops = false,
    .logsAtEvaluation = false,
    .hasNudges = false,
    .evaluate = evaluateTwoSixSeven,
    .lines = Lines<kSixJ, kSixM>::table,
    .constants = {kSixJ, 0, kSixM},
    .cutsJackpotAnimationOnSpin = true,
    .symbolNames = kNames100,
    .wheelTriggerStop = 7,
    .wheelPrizes = kWheelPrizesB,
    .wheelAngles = kWheelAnglesWhole,
    .invertedAspect = false,
};

// Listed in the catalogue (machines/Catalogue.cpp), which declares it beside its row.
extern const MachineDefinition machineSeven;
constinit const MachineDefinition machineSeven{
    .name = "seven",
    .number = 7,
    .screen = "gameSeven",
    .paychart = "gameSevenPaychart",
    .symbols = sameStrip(kStrip),
    .topStop = 7,
    .baseOffset = 235,
    .freeDraw = kFree,
    .forcedThreshold = 15,
    .bands = kBands,
    .landingLights = {StopSet{0}, StopSet{0}, StopSet{0}},
    .fastSpin = {StopSet{0, 1}, StopSet{0, 1}},
    .spinSound = "spinSnd",
    .cutSpinSoundAtReel3 = true,
    .logsAtReelStops = false,
    .logsAtEvaluation = false,
    .hasNudges = false,
    .evaluate = evaluateTwoSixSeven,
    .lines = Lines<kSevenJ, kSevenM>::table,
    .constants = {kSevenJ, 0, kSevenM},
    .cutsJackpotAnimationOnSpin = true,
    .symbolNames = kNames10,
    .wheelTriggerStop = 7,
    .wheelPrizes = kWheelPrizesA,
    .wheelAngles = kWheelAnglesWhole,
    .invertedAspect = false,
};

}  // namespace vel

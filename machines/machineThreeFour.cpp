// Machines Three and Four: thirteen stops of six symbol classes, nudges onto bars, and a wild
// `jackpot` with factor J (2 on Three, 3 on Four). Stop 8 is `lowBar` on reels 1 and 2 and the
// wheel symbol on reel 3.
#include "machines/RuleKit.h"
#include "machines/Machines.h"

namespace vel {
namespace {

using namespace rules;

constexpr double kJackpot = 0, kHighBar = 1, kMidBar = 2, kLowBar = 3, kSinglePayer = 6, kWheel = 8, kTopSymbol = 9;

// Stop index -> class value; half stops keep their value.
double classOf(int reel, double stop) {
    if (!(stop >= 0) || stop > 12 || double(int(stop)) != stop) return stop;
    switch (int(stop)) {
    case 0: return kJackpot;
    case 1:
    case 4:
    case 7: return kHighBar;
    case 2:
    case 10:
    case 11: return kMidBar;
    case 3:
    case 5:
    case 12: return kLowBar;
    case 6: return kSinglePayer;
    case 8: return reel == 3 ? kWheel : kLowBar;
    case 9: return kTopSymbol;
    }
    return stop;
}

bool isBar(double v) { return v == kHighBar || v == kMidBar || v == kLowBar; }

// clang-format off
enum Line {
    L11, L12, L13, L14, L15, L16,
    L21, L22, L23, L24, L25,
    L31, L32, L33, L34, L35, L36, L37,
    L41, L42, L43,
};
// clang-format on

// topSymbol, lowBar, midBar, highBar, singlePayer -> consecutive lines from `first`.
int symbolLine(double s, int first) {
    // Rows 1.2 to 1.6, 2.1 to 2.5 and 3.1 to 3.5 share this order, so one offset serves the three
    // groups. With midBar and L31 (11), i is 2 and the result is 13, L33.
    constexpr double order[] = {kTopSymbol, kLowBar, kMidBar, kHighBar, kSinglePayer};
    for (int i = 0; i < 5; ++i)
        if (s == order[i]) return first + i;
    return -1;
}

Evaluation evaluateThreeFour(const MachineDefinition& m, const Stops& landed) {
    Stops v{classOf(1, landed[0]), classOf(2, landed[1]), classOf(3, landed[2])};
    int line = -1;
    int jackpots = count(v, kJackpot);
    if (allEqual(v)) {
        // Three jackpots are settled here, so the branches below see two, one or none. They need
        // their own case because symbolLine returns -1 for the jackpot.
        line = v[0] == kJackpot ? L11 : symbolLine(v[0], L12);
    } else if (jackpots == 2) {
        double other = v[0] != kJackpot ? v[0] : (v[1] != kJackpot ? v[1] : v[2]);
        line = symbolLine(other, L21);
    } else if (jackpots == 1) {
        double a = v[0] == kJackpot ? v[1] : v[0];
        double b = v[2] == kJackpot ? v[1] : v[2];
        if (a == b) line = symbolLine(a, L31);
        // The better match has to be tried first, with line < 0 guarding each fallback. Jackpot
        // with two singlePayer stays on L35 (6 on Three) instead of dropping to L37 (4); jackpot,
        // highBar, lowBar finds no pair and lands here.
        if (line < 0 && isBar(a) && isBar(b)) line = L36;
        if (line < 0 && (a == kSinglePayer || b == kSinglePayer)) line = L37;
    } else if (isBar(v[0]) && isBar(v[1]) && isBar(v[2])) {
        line = L41;
    } else if (count(v, kSinglePayer) == 2) {
        line = L42;
    } else if (count(v, kSinglePayer) == 1) {
        line = L43;
    }
    Evaluation e = result(m, line, v, landed);
    narrowHighlight(e, kSinglePayer, std::array<double, 1>{kJackpot});
    return e;
}

template <int J> struct Lines {
    // clang-format off
    static constexpr PayLine table[] = {
        {"1.1", "three jackpot", 100, true},      {"1.2", "three topSymbol", 30},
        {"1.3", "three lowBar", 6},               {"1.4", "three midBar", 8},
        {"1.5", "three highBar", 10},             {"1.6", "three singlePayer", 3},
        {"2.1", "two jackpot + topSymbol", 30 * J * J}, {"2.2", "two jackpot + lowBar", 6 * J * J},
        {"2.3", "two jackpot + midBar", 8 * J * J},     {"2.4", "two jackpot + highBar", 10 * J * J},
        {"2.5", "two jackpot + singlePayer", 3 * J * J},
        {"3.1", "jackpot + two topSymbol", 30 * J}, {"3.2", "jackpot + two lowBar", 6 * J},
        {"3.3", "jackpot + two midBar", 8 * J},     {"3.4", "jackpot + two highBar", 10 * J},
        {"3.5", "jackpot + two singlePayer", 3 * J}, {"3.6", "jackpot + two bars", 1 * J},
        {"3.7", "jackpot + a singlePayer", 2 * J},
        {"4.1", "three bars, any mix", 1},        {"4.2", "two singlePayer", 2},
        {"4.3", "one singlePayer", 1},
    };
    // clang-format on
};

// clang-format off
constexpr BandRow kBands[] = {
    {0, 5, 3, 8}, {5, 10, 0, 0}, {10, 17, 0, 9}, {17, 27, 0, 7},
    {27, 42, 0, 11}, {42, 67, 0, 5}, {67, 100, 0, 6},
};
// clang-format on

// What the player reads for the symbols and group words of the pay lines' labels.
// clang-format off
constexpr SymbolName kThreeNames[] = {
    {"jackpot", "Jackpot", "Jackpots"}, {"lowBar", "Single Bar", "Single Bars"},
    {"midBar", "Double Bar", "Double Bars"}, {"highBar", "Triple Bar", "Triple Bars"},
    {"bars", "Bar", "Bars"},
    {"topSymbol", "Clover", "Clovers"}, {"singlePayer", "Cherry", "Cherries"},
};
// clang-format on
// Machine Four: the same bars, its own top symbol and single payer.
// clang-format off
constexpr SymbolName kFourNames[] = {
    {"jackpot", "Jackpot", "Jackpots"}, {"lowBar", "Single Bar", "Single Bars"},
    {"midBar", "Double Bar", "Double Bars"}, {"highBar", "Triple Bar", "Triple Bars"},
    {"bars", "Bar", "Bars"},
    {"topSymbol", "Star Gem", "Star Gems"}, {"singlePayer", "Blueberry", "Blueberries"},
};
// clang-format on
constexpr std::array<std::string_view, 13> kReels12{"jackpot", "highBar",     "midBar",  "lowBar", "highBar",
                                                    "lowBar",  "singlePayer", "highBar", "lowBar", "topSymbol",
                                                    "midBar",  "midBar",      "lowBar"};
constexpr std::array<std::string_view, 13> kReel3{"jackpot", "highBar",     "midBar",  "lowBar",    "highBar",
                                                  "lowBar",  "singlePayer", "highBar", "spinWheel", "topSymbol",
                                                  "midBar",  "midBar",      "lowBar"};
constexpr std::array<std::array<std::string_view, kMaxTopStop + 1>, 3> kStrips{kReels12, kReels12, kReel3};

// Each machine's jackpot factor J, which its pay table and its rules read.
constexpr int kThreeJ = 2, kFourJ = 3;

}  // namespace

// Listed in the catalogue (machines/Catalogue.cpp), which declares it beside its row.
extern const MachineDefinition machineThree;
constinit const MachineDefinition machineThree{
    .name = "three",
    .number = 3,
    .screen = "gameThree",
    .paychart = "gameThreePaychart",
    .symbols = kStrips,
    .topStop = 12,
    .baseOffset = 247,
    .freeDraw = {12},
    .forcedThreshold = 15,
    .bands = kBands,
    .landingLights = {StopSet{0}, StopSet{0}, StopSet{0}},
    .fastSpin = {StopSet{0, 9}, StopSet{0, 9}},
    .spinSound = "spinSnd1",
    .cutSpinSoundAtReel3 = false,
    .logsAtReelStops = false,
    .logsAtEvaluation = false,
    .hasNudges = true,
    .evaluate = evaluateThreeFour,
    .lines = Lines<kThreeJ>::table,
    .constants = {kThreeJ, 0, 0},
    .cutsJackpotAnimationOnSpin = true,
    .symbolNames = kThreeNames,
    .wheelTriggerStop = 8,
    .wheelPrizes = kWheelPrizesB,
    .wheelAngles = kWheelAnglesWhole,
    .invertedAspect = false,
    .payChartBitmap = {.offOnPress = false, .offAtThrowEnd = false},
};

// Listed in the catalogue (machines/Catalogue.cpp), which declares it beside its row.
extern const MachineDefinition machineFour;
constinit const MachineDefinition machineFour{
    .name = "four",
    .number = 4,
    .screen = "gameFour",
    .paychart = "gameFourPaychart",
    .symbols = kStrips,
    .topStop = 12,
    .baseOffset = 247,
    .freeDraw = {12},
    .forcedThreshold = 15,
    .bands = kBands,
    .landingLights = {StopSet{0}, StopSet{0}, StopSet{0}},
    .fastSpin = {StopSet{0, 9}, StopSet{0, 9}},
    .spinSound = "spinSnd",
    .cutSpinSoundAtReel3 = false,
    .logsAtReelStops = false,
    .logsAtEvaluation = false,
    .hasNudges = true,
    .evaluate = evaluateThreeFour,
    .lines = Lines<kFourJ>::table,
    .constants = {kFourJ, 0, 0},
    .cutsJackpotAnimationOnSpin = true,
    .symbolNames = kFourNames,
    .wheelTriggerStop = 8,
    .wheelPrizes = kWheelPrizesC,
    .wheelAngles = kWheelAnglesOffset,
    .invertedAspect = false,
};

}  // namespace vel

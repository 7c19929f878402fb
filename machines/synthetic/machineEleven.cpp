// A synthetic eleventh machine, linked only into test programs: Machine Ten's rules with pays of its
// own (J = 5), unlocked at level 30, shown with Ten's pictures. It is what adding a machine takes:
// this definition and its catalogue row, its layouts (assets/layouts/gameEleven.json and
// gameElevenPaychart.json, which reuse Ten's art) and no picture of its own.
#include "machines/Catalogue.h"
#include "machines/Machines.h"
#include "machines/RuleKit.h"

namespace vel {
namespace {

constexpr int kJ = 5;
// clang-format off
constexpr PayLine kLines[] = {
    {"1.1", "three jackpot", 100},               {"1.2", "three 1bar", 6},
    {"1.3", "three 2bar", 8},                    {"1.4", "three 3bar", 10},
    {"1.5", "three cherry", 3},                  {"2.1", "two jackpot + 1bar", 6 * kJ * kJ},
    {"2.2", "two jackpot + 2bar", 8 * kJ * kJ},  {"2.3", "two jackpot + 3bar", 10 * kJ * kJ},
    {"2.4", "two jackpot + cherry", 3 * kJ * kJ}, {"3.1", "jackpot + two 1bar", 6 * kJ},
    {"3.2", "jackpot + two 2bar", 8 * kJ},       {"3.3", "jackpot + two 3bar", 10 * kJ},
    {"3.4", "jackpot + two cherry", 3 * kJ},     {"3.5", "jackpot + two bars", kJ},
    {"3.6", "jackpot + a cherry", 2 * kJ},       {"4", "three bars, any mix", 1},
    {"5", "two cherry", 2},                      {"6", "one cherry", 1},
};
// clang-format on

constexpr BandRow kBands[] = {
    {0, 5, 3, 5}, {5, 10, 0, 0}, {17, 27, 0, 4}, {27, 42, 0, 3}, {42, 67, 0, 1}, {0, 0, 0, 2, true},
};

constexpr auto kNames = rules::classicNames();
constexpr std::array<std::string_view, 6> kStrip{"jackpot", "1bar", "cherry", "2bar", "3bar", "spinWheel"};

}  // namespace

constinit const MachineDefinition machineEleven{
    .name = "eleven",
    .number = 11,
    .screen = "gameEleven",
    .paychart = "gameElevenPaychart",
    .symbols = sameStrip(kStrip),
    .topStop = 5,
    .baseOffset = 235,
    .freeDraw = {5},
    .forcedThreshold = 15,
    .bands = kBands,
    .landingLights = {StopSet{0}, StopSet{0}, StopSet{0}},
    .fastSpin = {StopSet{0}, StopSet{0}},
    .evaluate = evaluateTenRules,
    .lines = kLines,
    .constants = {kJ, 0, 0},
    .symbolNames = kNames,
    .wheelTriggerStop = 5,
    .wheelPrizes = kWheelPrizesB,
    .wheelAngles = kWheelAnglesWhole,
    .art = "ten",
};

namespace {
constexpr CatalogueEntry kRows[] = {{&machineEleven, 11, 30, "Starlit Cherry"}};
}  // namespace

std::span<const CatalogueEntry> addedCatalogueRows() { return kRows; }

}  // namespace vel

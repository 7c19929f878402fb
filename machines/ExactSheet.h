// The exact chances of a machine's spins, by enumerating every draw: the chance of each spin random,
// of each free-draw stop, of every landed stop triple, what each triple leads to, and the chance of
// each pay line. velmora-par's sheet and the pay charts on the machine screens both read these, so
// the chances a chart shows are those of the sheet.
#pragma once

#include <cstdint>
#include <vector>

#include "machines/MachineDefinition.h"

namespace vel {

// Stop <-> half-step index (stop 2.5 is index 5).
inline int halfIndex(double stop) { return int(stop * 2.0 + 0.25); }

// Exact chance that a spin random (floor(100 r + 0.5)) takes the value v.
double spinRandomChance(int v);
// Exact chance of each free-draw stop of one reel, by half-step index.
std::vector<double> freeDrawChances(const MachineDefinition& m);
// Exact chance that a spin is forced.
double forcedChance(const MachineDefinition& m);

// The exact chance of every landed stop triple (before nudges), indexed [i1][i2][i3] flattened,
// each index a half step 0 .. 2R.
struct LandedDistribution {
    int steps = 0;  // 2R + 1
    std::vector<double> p;
    size_t index(int i1, int i2, int i3) const { return (size_t(i1) * steps + i2) * steps + i3; }
};
LandedDistribution landedDistribution(const MachineDefinition& m);

// What each landed triple leads to, precomputed once from landAndEvaluate.
struct OutcomeCell {
    int32_t pay = 0;
    int16_t line = -1;
    uint8_t anim = 0, wheel = 0, nudged = 0;
};
struct OutcomeTable {
    int steps = 0;
    std::vector<OutcomeCell> cells;
    const OutcomeCell& at(int i1, int i2, int i3) const { return cells[(size_t(i1) * steps + i2) * steps + i3]; }
};
OutcomeTable outcomeTable(const MachineDefinition& m);

// The chance that a spin pays each of the machine's lines, in the order of m.lines.
std::vector<double> lineChances(const MachineDefinition& m, const LandedDistribution& d, const OutcomeTable& t);
std::vector<double> lineChances(const MachineDefinition& m);

// What a spin gives back on average, from the same enumeration: what a pay chart tells the player
// about the machine as a whole, and the sheet's headline figures.
struct MachineReturn {
    double hitFrequency = 0;    // chance that the pay rules pay something (the wheel not counted)
    double meanPay = 0;         // the rules' mean pay per spin, in bets
    double wheelRate = 0;       // chance that reel 3 rests on the wheel-trigger stop
    double meanWheelPrize = 0;  // mean of the twelve segment prizes, in bets
    double totalReturn = 0;     // meanPay + wheelRate * meanWheelPrize, per bet staked
};
MachineReturn machineReturn(const MachineDefinition& m, const LandedDistribution& d, const OutcomeTable& t);
MachineReturn machineReturn(const MachineDefinition& m);

}  // namespace vel

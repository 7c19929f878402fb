// What the machine definitions share: rules one machine plays with another's pays, wheel tables,
// strips. Each definition is declared beside its row of the catalogue (machines/Catalogue.cpp); the
// engine and the tools find them through catalogueEntry, machineByName and machineByScreen.
#pragma once

#include "machines/MachineDefinition.h"

namespace vel {
// Machine Ten's remapping, pay rules and highlight rule, for a machine that plays them with pays of
// its own (its `lines` in Ten's order).
Evaluation evaluateTenRules(const MachineDefinition& m, const Stops& stops);

// Wheel tables several machines share.
inline constexpr std::array<double, 12> kWheelAnglesWhole{0, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330};
// The whole-step angles shifted by 15 degrees, half of a 30 degree segment.
inline constexpr std::array<double, 12> kWheelAnglesOffset{15, 45, 75, 105, 135, 165, 195, 225, 255, 285, 315, 345};
// Prizes pair with angles by index, so reordering one table alone pays a different segment from
// the one shown. The four prize tables are rotations of one sequence: B starts at A's index 9, C
// at 2 and Five at 3. With equally likely segments each averages 215 / 12, about 17.9 bets.
inline constexpr std::array<int, 12> kWheelPrizesA{20, 10, 5, 30, 15, 10, 30, 25, 40, 15, 10, 5};
inline constexpr std::array<int, 12> kWheelPrizesB{15, 10, 5, 20, 10, 5, 30, 15, 10, 30, 25, 40};
inline constexpr std::array<int, 12> kWheelPrizesC{5, 30, 15, 10, 30, 25, 40, 15, 10, 5, 20, 10};
inline constexpr std::array<int, 12> kWheelPrizesFive{30, 15, 10, 30, 25, 40, 15, 10, 5, 20, 10, 5};

// The same strip on all three reels.
template <size_t N> constexpr std::array<std::array<std::string_view, kMaxTopStop + 1>, 3> sameStrip(
    const std::array<std::string_view, N>& s) {
    std::array<std::array<std::string_view, kMaxTopStop + 1>, 3> out{};
    for (auto& reel : out)
        for (size_t i = 0; i < N; ++i) reel[i] = s[i];
    return out;
}
}  // namespace vel

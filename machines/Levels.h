// Level progression shared by the lobby and the machine screens.
#pragma once
#include <algorithm>

namespace vel {

// Diamonds that fill the level bar at a level: level x 50, at most 900.
inline double levelRequirement(double levelNumber) { return std::min(levelNumber * 50, 900.0); }

}  // namespace vel

// `velmora-par catalogue`: the machine catalogue as the game reads it, for tools that need the list
// of machines and their presentation facts (tools/art reads it instead of lists of its own).
#pragma once
#include <string>

namespace vel::par {

// One object {"machines": [...]}, a row per catalogued machine in catalogue order: number, name,
// title, screen and pay-chart layout names, art folder, lobby tile, unlock level, whether it nudges,
// top stop, rest offset, each reel's symbols, the wheel's trigger stop, prizes and landing angles.
std::string catalogueJson();

}  // namespace vel::par

// A pay line as the player reads it. The labels of a definition's pay lines are written in the
// rules' own words ("two jackpot + red7", "outer jackpot: two cherry"); this turns one into the
// text a player reads, with each symbol's display name from the definition ("Two Jackpots + Red
// Seven"), and lists the symbol pictures it names, in order. The pay chart and velmora-par both
// show lines through it, so they always agree.
#pragma once

#include <string>
#include <vector>

#include "machines/MachineDefinition.h"

namespace vel {

struct PayLineShown {
    std::string text;                  // "Jackpot + two Cherries"
    std::vector<std::string> symbols;  // jackpot, cherry, cherry
};

PayLineShown showPayLine(const MachineDefinition& m, const PayLine& line);

}  // namespace vel

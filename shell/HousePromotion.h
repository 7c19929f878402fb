// What the house ads promote for the player: one of the game's machines, chosen from the catalogue
// and the player's level, so that the copy is never stale. Turns alternate between the next machine
// to unlock (with its level) and an open machine the player has not played for a while.
#pragma once
#include <map>
#include <optional>

#include "platform/Services.h"

// level: the stored levelNumber. openMachine: the machine on screen (0: none). lastOpened: when each
// machine was last opened in this run (runtime ms). turn: counts the ads shown.
vel::AdPromotion choosePromotion(std::optional<double> level, int openMachine, const std::map<int, double>& lastOpened,
                                 int turn);

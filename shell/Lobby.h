// The lobby: credits, level and level bar, the ten machine tiles with their lock indicators, the
// hourly-bonus element and the settings button. Built anew on every visit from the player record;
// the shell wires its handlers (Main::addLobby).
#pragma once
#include <array>

#include "platform/DisplayObject.h"

class lobby : public vel::DisplayObject {
public:
    explicit lobby(vel::Runtime& rt);  // loads assets/layouts/lobby.json; a missing element throws

    vel::DisplayObject* totalCredits = nullptr;
    vel::DisplayObject* levelNumberDisplay = nullptr;
    vel::DisplayObject* levelBar = nullptr;
    vel::DisplayObject* levelMask = nullptr;   // horizontal scale 0..1 shows the progress
    vel::DisplayObject* iconHolder = nullptr;
    std::array<vel::DisplayObject*, 10> game{};              // game1..game10 (index 0 = game1)
    std::array<vel::DisplayObject*, 10> lockedOrUnlocked{};  // state 1 locked, 2 unlocked
    vel::DisplayObject* hourlyBonusMc = nullptr;
    vel::DisplayObject* settingsBtn = nullptr;
    vel::DisplayObject* lockHint = nullptr;      // "Unlocks at level N" plate, shown over a tapped locked tile
    vel::DisplayObject* lockHintText = nullptr;

    vel::DisplayObject& tile(int n) const { return *game.at(n - 1); }
    vel::DisplayObject& lockOf(int n) const { return *lockedOrUnlocked.at(n - 1); }
};

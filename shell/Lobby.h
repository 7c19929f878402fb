// The lobby: credits, level and level bar, one tile per machine of the catalogue with its lock, the
// hourly-bonus element and the settings button. Built anew on every visit from the player record;
// the shell wires its handlers (Main::addLobby).
//
// The tiles are laid out from the catalogue, in the order the machines unlock: five a row, two rows a
// page, a page at a time when there are more than ten (pagePrev / pageNext turn the pages).
#pragma once
#include <map>
#include <vector>

#include "platform/DisplayObject.h"

class lobby : public vel::DisplayObject {
public:
    static constexpr int kColumns = 5, kRows = 2, kPerPage = kColumns * kRows;
    static constexpr double kLeft = 44, kTop = 150, kColumnStep = 330, kRowStep = 380;

    // Loads assets/layouts/lobby.json with a tile of assets/layouts/lobbyTile.json for every machine
    // of the catalogue; a missing element throws.
    explicit lobby(vel::Runtime& rt);

    vel::DisplayObject* totalCredits = nullptr;
    vel::DisplayObject* levelNumberDisplay = nullptr;
    vel::DisplayObject* levelBar = nullptr;
    vel::DisplayObject* levelMask = nullptr;  // horizontal scale 0..1 shows the progress
    vel::DisplayObject* iconHolder = nullptr;
    vel::DisplayObject* hourlyBonusMc = nullptr;
    vel::DisplayObject* settingsBtn = nullptr;
    vel::DisplayObject* lockHint = nullptr;  // "Unlocks at level N" plate, shown over a tapped locked tile
    vel::DisplayObject* lockHintText = nullptr;
    vel::DisplayObject* pagePrev = nullptr;  // shown only where there is a page to turn to
    vel::DisplayObject* pageNext = nullptr;

    // Tile gameN and its lock lockedOrUnlockedN (state 1 locked, 2 unlocked) by the catalogue's tile
    // number; throws std::out_of_range for a number no machine has.
    vel::DisplayObject& tile(int n) const { return *tiles_.at(n).tile; }
    vel::DisplayObject& lockOf(int n) const { return *tiles_.at(n).lock; }

    int pages() const { return pages_; }
    int page() const { return page_; }
    void showPage(int page);  // clamped to the pages there are

private:
    struct Tile {
        int slot = 0;  // place in the grid, page by page
        vel::DisplayObject* tile = nullptr;
        vel::DisplayObject* glaze = nullptr;
        vel::DisplayObject* lock = nullptr;
    };
    std::map<int, Tile> tiles_;
    int pages_ = 1, page_ = 0;
};

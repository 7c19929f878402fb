/*
 * Picks one catalogue machine for a house ad and fills in its title, picture and line of text. Two
 * searches run over the catalogue, one for the nearest locked machine and one for the open machine
 * left longest; the parity of the turn decides which result is preferred, and the other stands in
 * when it is missing. Nothing is kept between calls, so the caller supplies the level, the opening
 * times and the turn.
 */
#include "shell/HousePromotion.h"

#include <string>

#include "machines/Catalogue.h"

namespace {

vel::AdPromotion promotionOf(const vel::CatalogueEntry& e, std::optional<double> level) {
    vel::AdPromotion p;
    p.machine = e.number();
    p.title = std::string(e.title);
    const std::string_view art = e.definition->art.empty() ? e.definition->name : e.definition->art;
    p.picture = "images/machines/" + std::string(art) + "/tile.svg";
    p.unlockLevel = e.unlockLevel;
    p.unlocked = vel::tileUnlocked(e, level);
    if (p.unlocked) {
        p.line = "Open for you now: give it a spin!";
    } else {
        // A missing level counts as 1 and a fraction is cut off: unlock level 12 at level 9.7
        // gives 12 - 9 = 3 levels to go.
        const int toGo = e.unlockLevel - int(level.value_or(1));
        p.line = "Opens at level " + std::to_string(e.unlockLevel) + ": " + std::to_string(toGo) +
                 (toGo == 1 ? " level to go!" : " levels to go!");
    }
    return p;
}

// The locked machine with the lowest unlock level.
const vel::CatalogueEntry* nextToUnlock(std::optional<double> level) {
    const vel::CatalogueEntry* best = nullptr;
    // The strict comparison leaves a tie with the row that comes first in the catalogue.
    for (const vel::CatalogueEntry& e : vel::catalogue())
        if (!vel::tileUnlocked(e, level) && (!best || e.unlockLevel < best->unlockLevel)) best = &e;
    return best;
}

// The open machine other than the one on screen played least recently in this run (never played
// first, in catalogue order).
const vel::CatalogueEntry* notPlayedForAWhile(std::optional<double> level, int openMachine,
                                              const std::map<int, double>& lastOpened) {
    const vel::CatalogueEntry* best = nullptr;
    double bestAt = 0;
    for (const vel::CatalogueEntry& e : vel::catalogue()) {
        if (!vel::tileUnlocked(e, level) || e.number() == openMachine) continue;
        const auto it = lastOpened.find(e.number());
        // -1 sorts before every runtime time, so a machine not in the map wins over one opened at
        // 0 ms.
        const double at = it == lastOpened.end() ? -1 : it->second;
        if (!best || at < bestAt) {
            best = &e;
            bestAt = at;
        }
    }
    return best;
}

}  // namespace

vel::AdPromotion choosePromotion(std::optional<double> level, int openMachine, const std::map<int, double>& lastOpened,
                                 int turn) {
    const vel::CatalogueEntry* next = nextToUnlock(level);
    const vel::CatalogueEntry* idle = notPlayedForAWhile(level, openMachine, lastOpened);
    const vel::CatalogueEntry* pick = turn % 2 == 0 ? (next ? next : idle) : (idle ? idle : next);
    // With no candidate of either kind the caller gets a default-constructed promotion.
    return pick ? promotionOf(*pick, level) : vel::AdPromotion{};
}

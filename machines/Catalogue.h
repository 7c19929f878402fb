// The machine catalogue: one row per machine, in machine-number order. The lobby (its tiles, their
// order and unlock levels), the engine's screen factory, velmora-par and the tests all read this
// table; adding a machine is one definition file, one row here, its layout and its pictures
// (docs/architecture.md).
#pragma once
#include <optional>
#include <span>
#include <string_view>

#include "machines/MachineDefinition.h"

namespace vel {

struct CatalogueEntry {
    const MachineDefinition* definition;
    int lobbyTile;           // the lobby's tile gameN and its lock indicator lockedOrUnlockedN
    int unlockLevel;         // open once levelNumber >= this (1: always open)
    std::string_view title;  // the name players see on its plate and in the level-up message

    int number() const { return definition->number; }
    std::string_view screen() const { return definition->screen; }
};

// The catalogue's own rows followed by the added ones, in machine-number order as written.
std::span<const CatalogueEntry> catalogue();
// Rows a build adds after the catalogue's own: none in the game (machines/AddedRows.cpp). A test
// build links its own definition of this function (machines/synthetic/) to add a machine that is
// played, charted and tested like the others without entering the game's table.
std::span<const CatalogueEntry> addedCatalogueRows();
// The row of machine `number`, or nullptr when the catalogue has no such machine.
const CatalogueEntry* catalogueEntry(int number);
// Whether the tile is open for a stored level (no stored level: only the always-open machine).
bool tileUnlocked(const CatalogueEntry& entry, std::optional<double> levelNumber);
// The machine that opens at exactly this level, or nullptr when none does.
const CatalogueEntry* unlockedAtLevel(double levelNumber);

}  // namespace vel

/*
 * Joins the game's fixed machine rows and any rows a build adds into one table, and answers
 * lookups on it by machine number or unlock level. Each query goes through catalogue(), so added
 * machines are found like the others, and a search returns the first row that matches.
 */
#include "machines/Catalogue.h"

#include <iterator>
#include <vector>

#include "machines/Machines.h"

namespace vel {

// The game's machine definitions (machines/machine*.cpp), each declared here beside its row.
extern const MachineDefinition machineOne;
extern const MachineDefinition machineTwo;
extern const MachineDefinition machineThree;
extern const MachineDefinition machineFour;
extern const MachineDefinition machineFive;
extern const MachineDefinition machineSix;
extern const MachineDefinition machineSeven;
extern const MachineDefinition machineEight;
extern const MachineDefinition machineNine;
extern const MachineDefinition machineTen;

namespace {

// machine definition, lobby tile, unlock level, title
// clang-format off
constexpr CatalogueEntry kCatalogue[] = {
    {&machineOne, 3, 3, "Ruby Classic"},     {&machineTwo, 1, 6, "Neon Nights"},
    {&machineThree, 5, 21, "Emerald Nudge"}, {&machineFour, 6, 24, "Sapphire Nudge"},
    {&machineFive, 2, 1, "Royal Fortune"},   {&machineSix, 4, 18, "Frost Sevens"},
    {&machineSeven, 8, 12, "Inferno"},       {&machineEight, 9, 27, "Twin Wilds"},
    {&machineNine, 7, 15, "Midnight Multi"}, {&machineTen, 10, 9, "Cosmic Cherry"},
};
// clang-format on

}  // namespace

std::span<const CatalogueEntry> catalogue() {
    // Built on the first call and never changed afterwards, so the spans and row pointers handed
    // out stay valid until the program's static objects are destroyed.
    static const std::vector<CatalogueEntry> rows = [] {
        std::vector<CatalogueEntry> out(std::begin(kCatalogue), std::end(kCatalogue));
        for (const CatalogueEntry& e : addedCatalogueRows()) out.push_back(e);
        return out;
    }();
    return rows;
}

const CatalogueEntry* catalogueEntry(int number) {
    for (const CatalogueEntry& e : catalogue())
        if (e.number() == number) return &e;
    return nullptr;
}

bool tileUnlocked(const CatalogueEntry& entry, std::optional<double> levelNumber) {
    // This test comes first so that a level-1 machine is open even when no level is stored;
    // without a stored level the others stay shut.
    if (entry.unlockLevel <= 1) return true;
    return levelNumber && *levelNumber >= entry.unlockLevel;
}

// Matches the exact level, not a range: 6 finds machineTwo and 7 finds nothing. Rows that are open
// from the start are never reported as newly unlocked.
const CatalogueEntry* unlockedAtLevel(double levelNumber) {
    for (const CatalogueEntry& e : catalogue())
        if (e.unlockLevel > 1 && e.unlockLevel == levelNumber) return &e;
    return nullptr;
}

std::span<const MachineDefinition* const> allMachines() {
    static const std::vector<const MachineDefinition*> all = [] {
        std::vector<const MachineDefinition*> out;
        for (const CatalogueEntry& e : catalogue()) out.push_back(e.definition);
        return out;
    }();
    return all;
}

}  // namespace vel

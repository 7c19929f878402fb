/*
 * One constant table answers the lookups here by linear scan. The row pointers handed out refer to
 * static data, so callers may keep them and must not free them. The plain definition list is
 * copied from the same rows once, on first use, so both views share one order.
 */
#include "machines/Catalogue.h"

#include "machines/Machines.h"

namespace vel {

namespace {

// machine definition, lobby tile, unlock level, title
constexpr CatalogueEntry kCatalogue[] = {
    {&machineOne, 3, 3, "Ruby Classic"},     {&machineTwo, 1, 6, "Neon Nights"},
    {&machineThree, 5, 21, "Emerald Nudge"}, {&machineFour, 6, 24, "Sapphire Nudge"},
    {&machineFive, 2, 1, "Royal Fortune"},   {&machineSix, 4, 18, "Frost Sevens"},
    {&machineSeven, 8, 12, "Inferno"},       {&machineEight, 9, 27, "Twin Wilds"},
    {&machineNine, 7, 15, "Midnight Multi"}, {&machineTen, 10, 9, "Cosmic Cherry"},
};

} // namespace

std::span<const CatalogueEntry> catalogue() { return kCatalogue; }

const CatalogueEntry* catalogueEntry(int number) {
    for (const CatalogueEntry& e : kCatalogue)
        if (e.number() == number) return &e;
    return nullptr;
}

bool tileUnlocked(const CatalogueEntry& entry, std::optional<double> levelNumber) {
    if (entry.unlockLevel <= 1) return true;
    // An empty level fails here before it is dereferenced. With a stored level, 3 opens the first
    // row and 2.5 does not.
    return levelNumber && *levelNumber >= entry.unlockLevel;
}

const CatalogueEntry* unlockedAtLevel(double levelNumber) {
    // Rows open from the start are skipped, so level 1 finds nothing. The match is exact: level 3
    // finds a row, level 4 does not.
    for (const CatalogueEntry& e : kCatalogue)
        if (e.unlockLevel > 1 && e.unlockLevel == levelNumber) return &e;
    return nullptr;
}

std::span<const MachineDefinition* const> allMachines() {
    static const auto all = [] {
        std::array<const MachineDefinition*, std::size(kCatalogue)> out{};
        for (size_t i = 0; i < out.size(); ++i) out[i] = kCatalogue[i].definition;
        return out;
    }();
    return all;
}

} // namespace vel

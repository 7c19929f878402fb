#include "machines/Catalogue.h"

#include "machines/Machines.h"

namespace vel {

namespace {

// machine definition, lobby tile, unlock level
constexpr CatalogueEntry kCatalogue[] = {
    {&machineOne, 3, 3},   {&machineTwo, 1, 6},    {&machineThree, 5, 21}, {&machineFour, 6, 24},
    {&machineFive, 2, 1},  {&machineSix, 4, 18},   {&machineSeven, 8, 12}, {&machineEight, 9, 27},
    {&machineNine, 7, 15}, {&machineTen, 10, 9},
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
    return levelNumber && *levelNumber >= entry.unlockLevel;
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

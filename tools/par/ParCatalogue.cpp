/*
 * Walks the catalogue once and turns each row and its machine definition into one JSON object,
 * returned as a single string. Ordered JSON is used throughout, so keys appear in the order
 * written here.
 */
#include "tools/par/ParCatalogue.h"

#include <nlohmann/json.hpp>

#include "machines/Catalogue.h"

namespace vel::par {

std::string catalogueJson() {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const CatalogueEntry& row : catalogue()) {
        const MachineDefinition& m = *row.definition;
        nlohmann::ordered_json reels = nlohmann::ordered_json::array();
        for (int reel = 1; reel <= 3; ++reel) {
            nlohmann::ordered_json strip = nlohmann::ordered_json::array();
            // topStop is the last valid stop, so the loop includes it: a topStop of 10 gives 11
            // names per strip. Reels are numbered from 1 for symbolName, yet land at indexes 0 to
            // 2 of the symbols array.
            for (int stop = 0; stop <= m.topStop; ++stop) strip.push_back(std::string(m.symbolName(reel, stop)));
            reels.push_back(std::move(strip));
        }
        rows.push_back({
            {"number", m.number},
            {"name", std::string(m.name)},
            {"title", std::string(row.title)},
            {"screen", std::string(m.screen)},
            {"paychart", std::string(m.paychart)},
            {"art", std::string(m.artFolder())},
            {"lobbyTile", row.lobbyTile},
            {"unlockLevel", row.unlockLevel},
            {"nudges", m.hasNudges},
            {"topStop", m.topStop},
            {"baseOffset", m.baseOffset},
            {"symbols", std::move(reels)},
            {"wheelTriggerStop", m.wheelTriggerStop},
            {"wheelPrizes", m.wheelPrizes},
            {"wheelAngles", m.wheelAngles},
        });
    }
    // The brace pair with a string first becomes an object with one key.
    return nlohmann::ordered_json{{"machines", std::move(rows)}}.dump(1) + "\n";
}

}  // namespace vel::par

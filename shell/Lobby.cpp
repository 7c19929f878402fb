/*
 * Builds the lobby by generating layout data first and loading it second: each catalogue row
 * becomes a tile, a glaze and a lock copied from prototypes, and the result is put into the lobby
 * layout. The constructor then looks the elements up by the names generated here and keeps them by
 * tile number. Paging moves nothing; it only switches the visibility of elements already placed.
 */
#include "shell/Lobby.h"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "machines/Catalogue.h"
#include "platform/Runtime.h"
#include "platform/Value.h"

namespace {

using json = nlohmann::json;

// The catalogue's rows in the order their tiles stand: by unlock level, then by catalogue order.
std::vector<const vel::CatalogueEntry*> tileOrder() {
    std::vector<const vel::CatalogueEntry*> rows;
    for (const vel::CatalogueEntry& row : vel::catalogue()) rows.push_back(&row);
    // Stability keeps catalogue order among equal unlock levels, so both calls of this function
    // yield the same slots.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto* a, const auto* b) { return a->unlockLevel < b->unlockLevel; });
    return rows;
}

// The result refers into the given layout, so callers copy it before changing it.
const json& child(const json& layout, const char* name) {
    for (const json& c : layout.at("children"))
        if (c.value("name", "") == name) return c;
    throw vel::LayoutError("lobbyTile", name, "the tile layout has no element of this name");
}

// The lobby's layout with the tiles of the catalogue in iconHolder: every tile picture first, then
// the group tileGlazes with a sheen per tile, then the locks, each from the tile layout's prototype.
json lobbyLayout(vel::Runtime& rt) {
    const json& proto = rt.layoutDocument("lobbyTile");
    json tiles = json::array(), glazes = json::array(), locks = json::array();
    int slot = 0;
    for (const vel::CatalogueEntry* row : tileOrder()) {
        // Positions repeat on each page. Slot 7 is column 2, row 1: x = 44 + 2 * 330 = 704, y =
        // 150 + 380 = 530. Slot 12 has onPage 2 and lands at 704, 150, just where slot 2 stands on
        // the first page.
        const int onPage = slot % lobby::kPerPage;
        const double x = lobby::kLeft + lobby::kColumnStep * (onPage % lobby::kColumns);
        const double y = lobby::kTop + lobby::kRowStep * (onPage / lobby::kColumns);
        const std::string n = std::to_string(row->lobbyTile);
        ++slot;

        json tile = child(proto, "tile");
        tile["name"] = "game" + n;
        tile["image"] = "machines/" + std::string(row->definition->artFolder()) + "/tile.svg";
        tile["x"] = x;
        tile["y"] = y;
        tiles.push_back(std::move(tile));

        json glaze = child(proto, "glaze");
        glaze["name"] = "glaze" + n;
        glaze["x"] = x;
        glaze["y"] = y;
        // Taking the glaze's own x off again cancels its shift, so glazeInside keeps the
        // prototype's horizontal place within the holder whichever column the glaze is in.
        for (json& c : glaze["children"])
            if (c.value("name", "") == "glazeInside") c["x"] = c.value("x", 0.0) - x;
        glazes.push_back(std::move(glaze));

        json lock = child(proto, "lock");
        lock["name"] = "lockedOrUnlocked" + n;
        lock["x"] = x;
        lock["y"] = y;
        // The text is set in every state that has a levelNeeded element, since each state carries
        // its own children.
        for (json& state : lock["states"])
            for (json& c : state["children"])
                if (c.value("name", "") == "levelNeeded") c["text"] = "LEVEL " + vel::formatNumber(row->unlockLevel);
        locks.push_back(std::move(lock));
    }
    json holder = std::move(tiles);
    // The glazes share one group with input off, placed after all tiles and before all locks; the
    // constructor's path iconHolder.tileGlazes.glazeN depends on this nesting.
    holder.push_back({{"name", "tileGlazes"}, {"input", false}, {"children", std::move(glazes)}});
    for (json& l : locks) holder.push_back(std::move(l));

    // A copy is changed, so the runtime's layout document stays without tiles for the next visit.
    json layout = rt.layoutDocument("lobby");
    layout["set"]["iconHolder"]["children"] = std::move(holder);
    return layout;
}

}  // namespace

lobby::lobby(vel::Runtime& rt) : vel::DisplayObject(rt, "lobby") {
    // This must come before the lookups below, which need the generated children to exist.
    rt.loadLayoutInto(*this, "lobby", lobbyLayout(rt));
    totalCredits = &find("totalCredits");
    levelNumberDisplay = &find("levelNumberDisplay");
    levelBar = &find("levelBar");
    levelMask = &find("levelBar.levelMask");
    iconHolder = &find("iconHolder");
    int slot = 0;
    // The same order as in lobbyLayout, so the slot counted here matches the position the tile was
    // given.
    for (const vel::CatalogueEntry* row : tileOrder()) {
        const std::string n = std::to_string(row->lobbyTile);
        tiles_[row->lobbyTile] = {slot++, &find("iconHolder.game" + n), &find("iconHolder.tileGlazes.glaze" + n),
                                  &find("iconHolder.lockedOrUnlocked" + n)};
    }
    hourlyBonusMc = &find("hourlyBonusMc");
    settingsBtn = &find("settingsBtn");
    lockHint = &find("lockHint");
    lockHintText = &find("lockHint.lockHintText");
    pagePrev = &find("pagePrev");
    pageNext = &find("pageNext");
    // Rounds up: 12 machines give (12 + 9) / 10 = 2 pages. An empty catalogue gives 0, raised to 1
    // so that the clamp in showPage has a valid range.
    pages_ = std::max(1, (slot + kPerPage - 1) / kPerPage);
    pagePrev->onClick = guard([this](vel::PointerEvent&) { showPage(page_ - 1); });
    pageNext->onClick = guard([this](vel::PointerEvent&) { showPage(page_ + 1); });
    showPage(0);
}

void lobby::showPage(int page) {
    page_ = std::clamp(page, 0, pages_ - 1);
    // Tile, glaze and lock switch together; one left visible would lie over the tile in the same
    // place on another page.
    for (auto& [n, t] : tiles_) {
        const bool shown = t.slot / kPerPage == page_;
        t.tile->visible = t.glaze->visible = t.lock->visible = shown;
    }
    pagePrev->visible = page_ > 0;
    pageNext->visible = page_ < pages_ - 1;
    lockHint->visible = false;  // a hint belongs to a tile of the page it was shown on
}

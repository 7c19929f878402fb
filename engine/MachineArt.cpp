#include "engine/MachineArt.h"

#include <string>

#include "platform/DisplayObject.h"
#include "platform/LayoutError.h"
#include "platform/Value.h"

namespace {

using json = nlohmann::json;

json picture(const std::string& image, double y = 0) {
    return {{"type", "picture"}, {"image", image}, {"x", 0}, {"y", y}};
}

// Whether `file`, or a layout it extends (another machine's, whose art it reuses as it stands), sets
// where `reel` rests. The loader reports an "extends" cycle; the walk only stops on one.
bool restGiven(const json& file, const std::string& reel, const LayoutDocuments& documentOf) {
    const json* doc = &file;
    for (int depth = 0; depth < 32; ++depth) {
        if (auto set = doc->find("set"); set != doc->end() && set->is_object())
            if (auto r = set->find(reel); r != set->end() && r->is_object() && r->contains("y")) return true;
        auto base = doc->find("extends");
        if (base == doc->end() || !base->is_string()) return false;
        doc = &documentOf(base->get<std::string>());
    }
    return false;
}

}  // namespace

nlohmann::json machineScreenLayout(const nlohmann::json& file, const vel::MachineDefinition& def,
                                   const LayoutDocuments& documentOf) {
    json layout = file;
    json& set = layout["set"];
    const std::string art = "machines/" + std::string(def.artFolder()) + "/";
    for (int reel = 1; reel <= 3; ++reel) {
        const std::string n = std::to_string(reel);
        // Stop s rests centred on the pay line when the strip's y is baseOffset - 200 s.
        json strip = json::array();
        for (int stop = 0; stop <= def.topStop; ++stop)
            strip.push_back(picture(art + std::string(def.stripPicture(reel, stop)) + ".svg",
                                    kSymbolPitch * stop + kPayLineSymbolTop - def.baseOffset));
        // Where the strip rests when the screen opens is the layout's (a whole or half stop, so that
        // no machine opens on a jackpot line); without one it rests on stop 0.
        const bool restSet = restGiven(file, "reel" + n, documentOf);
        json& r = set["reel" + n];
        if (!restSet) r["y"] = def.baseOffset;
        r["children"] = std::move(strip);

        json states = json::array();
        for (std::string_view symbol : def.highlightStates(reel))
            states.push_back(
                {{"children", {picture(art + "symbolHighlight.svg"), picture(art + std::string(symbol) + ".svg")}}});
        states.push_back({{"label", "empty"}, {"children", json::array()}});
        json& a = set["animation" + n];
        a["states"] = std::move(states);
        a["state"] = "empty";
    }
    return layout;
}

void labelWheel(vel::DisplayObject& wheel, const vel::MachineDefinition& def) {
    size_t segment = 0;
    for (const auto& c : wheel.children()) {
        if (!c->textContent()) continue;
        if (segment < def.wheelPrizes.size()) c->setText(vel::formatNumber(def.wheelPrizes[segment]) + "X");
        ++segment;
    }
    if (segment != def.wheelPrizes.size())
        throw vel::LayoutError(std::string(def.screen), "wheel",
                               "the wheel needs one text label per segment (" + std::to_string(def.wheelPrizes.size()) +
                                   "), it has " + std::to_string(segment));
}

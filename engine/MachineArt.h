// What a machine screen shows of its definition, added to its layout's art when the screen is built:
// the reel strips at the definition's rest offset, the highlight state of every value the rules can
// evaluate, and the bonus wheel's prize labels. A layout holds the pictures' places and styles; the
// symbols, their order and the prizes come only from the definition.
#pragma once
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "machines/MachineDefinition.h"

namespace vel {
class DisplayObject;
}

// The stage y of the top of the symbol that rests on the pay line (its centre, y 310, is the line).
inline constexpr double kPayLineSymbolTop = 210;
inline constexpr double kSymbolPitch = 200;  // a strip's symbols, one every 200 units

// The layout document of a screen by its name (what "extends" names).
using LayoutDocuments = std::function<const nlohmann::json&(const std::string&)>;

// The machine's layout document `file` with the strips and the highlight states added: reel1..3
// rest where the "set" of the layout or of a layout it extends puts them (else at the base offset,
// stop 0) and carry one picture per stop (machines/<art>/<symbol>.svg); animation1..3 get one state
// per evaluated value (the art's symbolHighlight.svg behind the symbol) and "empty".
nlohmann::json machineScreenLayout(const nlohmann::json& file, const vel::MachineDefinition& def,
                                   const LayoutDocuments& documentOf);

// Writes the prizes on the wheel's twelve text labels, label i for segment i ("20X"); throws
// vel::LayoutError when the wheel has not exactly twelve labels.
void labelWheel(vel::DisplayObject& wheel, const vel::MachineDefinition& def);

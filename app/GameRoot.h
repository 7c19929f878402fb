// The game's root object, for headless runners that are linked with the game (VELMORA_HAS_GAME).
// The game provides the definition.
#pragma once
#include <memory>

#include "platform/DisplayObject.h"

namespace vel {

class Runtime;
std::unique_ptr<DisplayObject> makeGameRoot(Runtime& rt);

}  // namespace vel

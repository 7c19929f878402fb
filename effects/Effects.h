// The decorative effects that layouts place ("kind": "glaze", "glowContainer", "iconburst",
// "coinShower"), and
// what they share. None of them takes input, reads the player record or calls the game; every random
// value they draw comes from the runtime's decorative source.
#pragma once
#include "platform/DisplayObject.h"

namespace vel {

class Runtime;

// Registers the effects' kinds with the runtime's layout loader. Call once per runtime, before the
// first layout that places an effect is loaded.
void registerEffects(Runtime& rt);

// Whether the element is on display now: under the stage through children and current visual states
// only, with it and every ancestor visible and not fully transparent.
bool isDisplayed(const DisplayObject& d);

// A particle: a picture centred on the element's position, which takes no input.
void makeParticle(DisplayObject& d, const char* image, double size);

}  // namespace vel

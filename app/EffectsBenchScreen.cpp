#include "app/EffectsBenchScreen.h"

#include "effects/Effects.h"
#include "effects/iconburst.h"
#include "platform/Runtime.h"

namespace vel {

EffectsBenchScreen::EffectsBenchScreen(Runtime& rt, Effect effect)
    : DisplayObject(rt, "effectsBench"), burstTimer_(rt, 3000) {
    registerEffects(rt);
    screen_ = addChild(rt.loadLayout(effect == Effect::Burst ? "gameOne" : "effectsDemo"));
    if (effect == Effect::Glow) return;  // the demo's glow source and sheens run by themselves
    newBurst();
    burstTimer_.onTimer = [this] { newBurst(); };
    burstTimer_.start();
}

// The previous burst's sparks are all gone after 3 s; a new burst releases its own as it lands on
// the stage.
void EffectsBenchScreen::newBurst() {
    if (burst_) burst_->removeFromParent();
    auto burst = std::make_unique<iconburst>(runtime(), "iconburst");
    burst->x = kStageWidth / 2;
    burst->y = 310;
    burst_ = screen_->addChild(std::move(burst));
}

}  // namespace vel

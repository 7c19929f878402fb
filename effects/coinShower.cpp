/*
 * Drops coins from a repeating timer that runs from construction, whether or not the shower is on
 * display. Each firing checks the display state, places one coin above the stage and adds it as a
 * child; landing on the stage starts the coin's own tweens, and the end of its fall removes it.
 */
#include "effects/coinShower.h"

#include "effects/Effects.h"
#include "platform/Runtime.h"

namespace {

constexpr double kStartY = -60, kEndY = 1040;
constexpr double kFallSeconds = 1.2, kFallSpread = 0.8;  // 1.2 to 2 s
constexpr double kFlipSeconds = 0.25;

}  // namespace

fallingCoin::fallingCoin(vel::Runtime& rt) : DisplayObject(rt, "fallingCoin") {
    vel::makeParticle(*this, "ui/coin.svg", 64);
}

void fallingCoin::onAddedToStage() {
    auto& random = runtime().decorative();
    const double size = 0.7 + 0.6 * random.next();
    scaleX = scaleY = size;
    rotation = random.next() * 360;
    // A draw of 0.5 gives 1.2 + 0.5 * 0.8 = 1.6 s.
    const double fall = kFallSeconds + random.next() * kFallSpread;
    vel::TweenOptions drop;
    drop.ease = vel::Ease::Linear;
    drop.onComplete = [this] {
        // The flip repeats without end, so it has to be killed here; only the fall finishes by
        // itself.
        killTweens();
        removeFromParent();
    };
    // The turn over the whole fall is at most 120 degrees either way.
    tween(fall, vel::TweenProps{.y = kEndY, .rotation = rotation + 240 * (random.next() - 0.5)}, std::move(drop));
    // The coin turns about its upright axis as it falls: its width narrows and widens again.
    vel::TweenOptions flip;
    flip.repeat = -1;
    flip.yoyo = true;
    flip.ease = vel::Ease::Linear;
    tween(kFlipSeconds * (0.8 + 0.4 * random.next()), vel::TweenProps{.scaleX = size * 0.15}, std::move(flip));
}

coinShower::coinShower(vel::Runtime& rt, const std::string& name) : DisplayObject(rt, name), timer_(rt, kCoinMs) {
    input = false;
    timer_.onTimer = [this] { releaseCoin(); };
    timer_.start();
}

void coinShower::releaseCoin() {
    if (!vel::isDisplayed(*this)) return;
    auto coin = std::make_unique<fallingCoin>(runtime());
    coin->x = runtime().decorative().next() * vel::kStageWidth;
    coin->y = kStartY;
    addChild(std::move(coin));
}

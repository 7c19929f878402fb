/*
 * Runs two independent timers, one releasing glows and one releasing hopping coins, both skipping
 * a firing while the container is not on display. A released particle is a child that animates
 * itself from onAddedToStage and removes itself when its last movement completes, so the container
 * keeps no list of them.
 */
#include "effects/glowContainer.h"

#include "effects/Effects.h"
#include "platform/Runtime.h"

namespace {

constexpr double kGlowRiseTo = -1300;
constexpr double kGlowRiseSeconds = 7, kGlowRiseSpread = 3;  // 7 to 10 s
constexpr double kGlowFadeSeconds = 2;                       // in, then out again
constexpr double kCoinStartY = -104, kCoinHopTo = -174, kCoinHopSeconds = 1.2;
constexpr double kCoinLeft = 654, kCoinSpread = 400;

}  // namespace

whiteGlow::whiteGlow(vel::Runtime& rt) : DisplayObject(rt, "whiteGlow") {
    vel::makeParticle(*this, "ui/whiteGlow.svg", 80);
}

void whiteGlow::onAddedToStage() {
    auto& random = runtime().decorative();
    alpha = 0;
    scaleX = scaleY = random.next();
    const double riseSeconds = kGlowRiseSeconds + random.next() * kGlowRiseSpread;
    vel::TweenOptions rise;
    rise.onComplete = [this] {
        killTweens();
        removeFromParent();
    };
    tween(riseSeconds, vel::TweenProps{.y = kGlowRiseTo}, std::move(rise));
    vel::TweenOptions fade;
    // One repeat with yoyo plays the fade forwards and then backwards, 2 + 2 = 4 s. The rise takes
    // at least 7 s, so the glow is already transparent when it is removed.
    fade.repeat = 1;
    fade.yoyo = true;
    tween(kGlowFadeSeconds, vel::TweenProps{.alpha = random.next()}, std::move(fade));
}

coinForAnim::coinForAnim(vel::Runtime& rt) : DisplayObject(rt, "coinForAnim") {
    vel::makeParticle(*this, "ui/coin.svg", 64);
}

void coinForAnim::onAddedToStage() {
    vel::TweenOptions hop;
    // Up in 1.2 s and back in 1.2 s; onComplete comes after the return, so the coin leaves at its
    // starting height.
    hop.repeat = 1;
    hop.yoyo = true;
    hop.onComplete = [this] { removeFromParent(); };
    tween(kCoinHopSeconds, vel::TweenProps{.y = kCoinHopTo}, std::move(hop));
}

glowContainer::glowContainer(vel::Runtime& rt, const std::string& name)
    : DisplayObject(rt, name), glowTimer_(rt, kGlowMs), coinTimer_(rt, kCoinMs) {
    input = false;
    glowTimer_.onTimer = [this] { releaseGlow(); };
    coinTimer_.onTimer = [this] { releaseCoin(); };
    glowTimer_.start();
    coinTimer_.start();
}

// A particle's position is set before it is added: it starts its animation as it lands on the
// stage, and the coin's hop returns to the height it started from.
void glowContainer::releaseGlow() {
    if (!vel::isDisplayed(*this)) return;
    auto glow = std::make_unique<whiteGlow>(runtime());
    glow->x = runtime().decorative().next() * vel::kStageWidth;
    addChild(std::move(glow));
}

void glowContainer::releaseCoin() {
    if (!vel::isDisplayed(*this)) return;
    auto coin = std::make_unique<coinForAnim>(runtime());
    // Spreads coins from x = 654 up to 1054; a draw of 0.5 gives 854.
    coin->x = kCoinLeft + runtime().decorative().next() * kCoinSpread;
    coin->y = kCoinStartY;
    addChild(std::move(coin));
}

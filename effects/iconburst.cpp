#include "effects/iconburst.h"

#include "effects/Effects.h"
#include "platform/Runtime.h"

namespace {

constexpr double kSparkMostSeconds = 3;
constexpr double kBoxWidth = 650, kBoxHeight = 500;

}  // namespace

yellowGlow::yellowGlow(vel::Runtime& rt) : DisplayObject(rt, "yellowGlow") {
    vel::makeParticle(*this, "ui/yellowGlow.svg", 32);
}

void yellowGlow::onAddedToStage() {
    auto& random = runtime().decorative();
    const double seconds = random.next() * kSparkMostSeconds;
    const double toAlpha = random.next();
    const double toX = -kBoxWidth / 2 + random.next() * kBoxWidth;
    const double toY = -kBoxHeight / 2 + random.next() * kBoxHeight;
    if (!(seconds > 0)) {
        // No time to fly: the end state at once, and gone (the tween would wait for a frame).
        alpha = toAlpha;
        x = toX;
        y = toY;
        scaleX = scaleY = 0;
        removeFromParent();
        return;
    }
    vel::TweenOptions fly;
    fly.ease = vel::Ease::StrongOut;
    fly.onComplete = [this] { removeFromParent(); };
    tween(seconds, vel::TweenProps{.x = toX, .y = toY, .scaleX = 0.0, .scaleY = 0.0, .alpha = toAlpha}, std::move(fly));
}

iconburst::iconburst(vel::Runtime& rt, const std::string& name) : DisplayObject(rt, name) {
    input = false;
    // Coming on display again (shown after being hidden, put back on the stage) bursts again.
    rt.addFrameCallback(*this, [this] { watch(); });
}

void iconburst::onAddedToStage() { watch(); }

void iconburst::watch() {
    const bool now = vel::isDisplayed(*this);
    const bool comesOn = now && !shown_;
    shown_ = now;
    if (comesOn) release();
}

void iconburst::release() {
    // As one event, so that sparks with nothing to do are destroyed after the loop, not inside it.
    runtime().runEvent([this] {
        for (int i = 0; i < kSparks; ++i) addChild(std::make_unique<yellowGlow>(runtime()));
    });
}

#include "engine/WheelSpotlight.h"

namespace {

// A shown element glides there; a hidden one (the turning light, the win mark) is put there at once,
// so it is in place when it shows, whatever becomes of its own animations meanwhile.
void tweenTo(vel::DisplayObject& e, double x, double y, double scaleX, double scaleY, double delay) {
    if (!e.visible) {
        e.x = x;
        e.y = y;
        e.scaleX = scaleX;
        e.scaleY = scaleY;
        return;
    }
    vel::TweenProps p;
    p.x = x;
    p.y = y;
    p.scaleX = scaleX;
    p.scaleY = scaleY;
    e.tween(WheelSpotlight::kMoveS, p, {.ease = vel::Ease::QuadOut, .delay = delay});
}

}  // namespace

void WheelSpotlight::out(vel::DisplayObject& screen, double delaySeconds,
                         std::initializer_list<vel::DisplayObject*> above) {
    if (isOut()) return;
    for (const auto& c : screen.children()) {
        // The bay: right of the reels' cabinet (x 1302), above the console (y 600).
        double cx = 0, cy = 0;
        c->stageCentre(cx, cy);
        if (cx <= 1310 || cy >= 590) continue;
        vel::DisplayObject& e = *c;
        moved_.push_back({&e, e.x, e.y, e.scaleX, e.scaleY});
        // The place and size that put the bay's centre on the spotlight's, kScale times as large.
        tweenTo(e, kX + kScale * (e.x - kBayX), kY + kScale * (e.y - kBayY), kScale * e.scaleX, kScale * e.scaleY,
                delaySeconds);
    }
    // In the middle it is drawn above the reels (in their order among themselves), below the
    // overlays that are open; an overlay opened later is added above it anyway. Back in the bay it
    // keeps this order: nothing else is drawn there.
    for (const Moved& m : moved_) screen.bringToFront(m.element);
    for (auto* overlay : above)
        if (overlay && overlay->parent() == &screen) screen.bringToFront(overlay);
}

void WheelSpotlight::back() {
    for (const Moved& m : moved_) tweenTo(*m.element, m.x, m.y, m.scaleX, m.scaleY, 0);
    moved_.clear();
}

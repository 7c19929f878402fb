#include "shell/LockedTile.h"

#include <string>

#include "platform/NumberFormat.h"

namespace {

constexpr double kShakeUnits = 12, kShakeHalfSeconds = 0.05;
constexpr int kShakeHalves = 6;  // even: it ends where it began
constexpr double kHintSeconds = 1.4, kHintFadeSeconds = 0.3;

// Moves el a little right and back, kShakeHalves / 2 times, from its laid-out x.
void shake(vel::DisplayObject& el, double homeX) {
    el.killTweens();
    el.x = homeX;
    el.tween(kShakeHalfSeconds, vel::TweenProps{.x = homeX + kShakeUnits},
             vel::TweenOptions{
                 .ease = vel::Ease::QuadOut, .repeat = kShakeHalves - 1, .yoyo = true, .onComplete = [&el, homeX] {
                     el.x = homeX;
                 }});
}

}  // namespace

void wireLockedTile(lobby& page, int n, int unlockLevel) {
    vel::DisplayObject& tile = page.tile(n);
    vel::DisplayObject& lock = page.lockOf(n);
    const double tileX = tile.x, lockX = lock.x;
    tile.onClick = page.guard([&page, &tile, &lock, tileX, lockX, unlockLevel](vel::PointerEvent&) {
        shake(tile, tileX);
        shake(lock, lockX);
        // The plate centred over the tile, shown at once, then faded out.
        vel::DisplayObject& hint = *page.lockHint;
        hint.killTweens();
        hint.x = tileX + tile.width() / 2;
        hint.y = tile.y + tile.height() / 2;
        hint.alpha = 1;
        hint.visible = true;
        page.lockHintText->setText("Unlocks at level " + vel::formatNumber(unlockLevel));
        hint.tween(kHintFadeSeconds, vel::TweenProps{.alpha = 0.0},
                   vel::TweenOptions{.delay = kHintSeconds, .onComplete = [&hint] { hint.visible = false; }});
    });
}

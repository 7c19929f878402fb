// The notice shown when the device does not keep the player's progress (a save failed): a banner
// in the lobby's colours that lets every tap through, stays on top of whatever opens under it for
// a few seconds, then fades out and removes itself.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/DisplayObject.h"
#include "platform/Services.h"
#include "platform/Timer.h"

class saveNotice : public vel::DisplayObject {
public:
    // Loads assets/layouts/<layout>.json; the play-paid notice shares the banner's behaviour.
    explicit saveNotice(vel::Runtime& rt, const std::string& layout = "saveNotice");

    static constexpr double kShownMs = 5000;
    static constexpr double kFadeSeconds = 0.5;

private:
    vel::Timer life_;  // shown for kShownMs, then it fades out
};

// Shows the notice on top of the shell at the first failed save of the store (once per run).
void wireSaveNotice(vel::DisplayObject& shell, vel::Store& store);
// Tells the player what a start paid for the last run's interrupted play ("Your last spin paid
// 37,500"), in the same banner (layout playPaidNotice).
void showPlayPaidNotice(vel::DisplayObject& shell, const std::string& text);

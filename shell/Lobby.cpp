/*
 * Fills the lobby from its layout and keeps pointers to the named elements; the layout must be
 * loaded before the first lookup.
 */
#include "shell/Lobby.h"

#include <string>

#include "platform/Runtime.h"

lobby::lobby(vel::Runtime& rt) : vel::DisplayObject(rt, "lobby") {
    rt.loadLayoutInto(*this, "lobby");
    totalCredits = &find("totalCredits");
    levelNumberDisplay = &find("levelNumberDisplay");
    levelBar = &find("levelBar");
    levelMask = &find("levelBar.levelMask");
    iconHolder = &find("iconHolder");
    for (int n = 1; n <= 10; ++n) {
        // Names count from 1, the arrays from 0: game10 lands in game[9].
        game[n - 1] = &find("iconHolder.game" + std::to_string(n));
        lockedOrUnlocked[n - 1] = &find("iconHolder.lockedOrUnlocked" + std::to_string(n));
    }
    hourlyBonusMc = &find("hourlyBonusMc");
    settingsBtn = &find("settingsBtn");
    lockHint = &find("lockHint");
    lockHintText = &find("lockHint.lockHintText");
}

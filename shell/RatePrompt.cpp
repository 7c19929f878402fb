// The rate prompt: from the second run of the app on, once per run after a machine's first
// count-over, until the player chooses "never" or goes to the review page. It closes with the
// machine it was shown over, and waits beneath a leaderboard that is open when it comes. One prompt
// at a time: asked for while the bonus wheel or its prize, the gift, a level-up message, the boxes
// or double or nothing are up, it waits and opens when the machine's controls are next live (on
// top it would hide that prompt's buttons, and that prompt would open beneath it).
#include "engine/MachineScreen.h"
#include "platform/Runtime.h"
#include "shell/GameSettings.h"
#include "shell/Main.h"

void Main::openRatePage() {
    if (record_.number("totalOpen").value_or(0) < 1) return;  // never in the first run
    if (rateShownThisRun_) return;
    if (record_.text("ratedStatus").value_or("") == "rated") return;
    if (!promptMayOpen()) {
        ratePending_ = true;
        return;
    }
    ratePending_ = false;
    rateShownThisRun_ = true;
    ratePopUpPage = add(runtime().loadLayout("ratePage"));
    for (const char* name : {"laterBtn", "neverBtn", "reviewBtn"}) {
        std::string button = name;
        ratePopUpPage->find(button).onClick = guard([this, button](vel::PointerEvent&) { handleRate(button); });
    }
    // A count-over that ends while the leaderboard is open: the prompt waits beneath it. On top it
    // would cover the leaderboard's close button while the page covered the prompt's buttons.
    if (leaderBoardOn) {
        if (leaderClose) bringToFront(leaderClose);
        if (closeButtonMc) bringToFront(closeButtonMc);
    }
}

bool Main::promptMayOpen() const { return !giftOpen_ && machinePage && machinePage->readyForPrompt(); }

// Called from inside the machine's count-over: what waited goes on once that event is over (a gift
// the same count-over brings is then up, and the machine is not left in the middle of its code).
void Main::controlsLive() {
    refreshPromotion();  // a level reached at the count-over shows in the promotion at once
    if (!ratePending_ && !promotionPending_) return;
    runtime().after(0, *this, [this] {
        if (ratePending_ && promptMayOpen()) openRatePage();
        followPromotion();
    });
}

void Main::handleRate(const std::string& button) {
    if (button == "reviewBtn")
        if (auto* http = runtime().services().http) http->openBrowser(settings::storePage);
    if (button == "neverBtn" || button == "reviewBtn") {
        record_.set("ratedStatus", std::string("rated"));
        saveRecord();
    }
    closeRatePage();
}

void Main::closeRatePage() {
    if (ratePopUpPage) ratePopUpPage->removeFromParent();
    ratePopUpPage = nullptr;
}

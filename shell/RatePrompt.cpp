// The rate prompt: from the second run of the app on, once per run after a machine's first
// count-over, until the player chooses "never" or goes to the review page. It closes with the
// machine it was shown over, and waits beneath a leaderboard that is open when it comes. One prompt
// at a time: asked for while the bonus wheel or its prize, the gift, a level-up message, the boxes
// or double or nothing are up, it waits and opens when the machine's controls are next live (on
// top it would hide that prompt's buttons, and that prompt would open beneath it).
#include "shell/RatePrompt.h"

#include "engine/MachineScreen.h"
#include "platform/Runtime.h"
#include "shell/GameSettings.h"
#include "shell/Main.h"

bool RatePrompt::ask(bool mayOpenNow) {
    const PlayerRecord player = shell_.player();
    if (player.startsAfterFirst().value_or(0) < 1) return false;  // never in the first run
    if (shownThisRun_) return false;
    if (player.rated()) return false;
    if (!mayOpenNow) {
        pending_ = true;
        return false;
    }
    pending_ = false;
    shownThisRun_ = true;
    page_ = shell_.add(shell_.runtime().loadLayout("ratePage"));
    for (const char* name : {"laterBtn", "neverBtn", "reviewBtn"}) {
        std::string button = name;
        page_->find(button).onClick = shell_.guard([this, button](vel::PointerEvent&) { answer(button); });
    }
    return true;
}

void RatePrompt::answer(const std::string& button) {
    if (button == "reviewBtn")
        if (auto* http = shell_.runtime().services().http) http->openBrowser(settings::storePage);
    if (button == "neverBtn" || button == "reviewBtn") {
        shell_.player().markRated();
        shell_.record().save();
    }
    close();
}

void RatePrompt::close() {
    if (page_) page_->removeFromParent();
    page_ = nullptr;
}

void RatePrompt::machineLeft() {
    close();
    pending_ = false;
}

void Main::openRatePage() {
    // A count-over that ends while the leaderboard is open: the prompt waits beneath it. On top it
    // would cover the leaderboard's close button while the page covered the prompt's buttons.
    if (ratePrompt_.ask(promptMayOpen()) && leaderBoard_.isOpen()) leaderBoard_.bringToFront();
}

bool Main::promptMayOpen() const { return !giftOpen_ && machinePage_ && machinePage_->readyForPrompt(); }

// Called from inside the machine's count-over: what waited goes on once that event is over (a gift
// the same count-over brings is then up, and the machine is not left in the middle of its code).
void Main::controlsLive() {
    refreshPromotion();  // a level reached at the count-over shows in the promotion at once
    if (!ratePrompt_.pending() && !ads_.promotedMachine()) return;
    runtime().after(0, *this, [this] {
        if (ratePrompt_.pending() && promptMayOpen()) openRatePage();
        followPromotion();
    });
}

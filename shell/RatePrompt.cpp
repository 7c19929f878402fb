// The rate prompt: from the second run of the app on, once per run after a machine's first
// count-over, until the player chooses "never" or goes to the review page. It closes with the
// machine it was shown over.
#include "platform/Runtime.h"
#include "shell/GameSettings.h"
#include "shell/Main.h"

void Main::openRatePage() {
    if (record_.number("totalOpen").value_or(0) < 1) return;  // never in the first run
    if (rateShownThisRun_) return;
    if (record_.text("ratedStatus").value_or("") == "rated") return;
    rateShownThisRun_ = true;
    ratePopUpPage = add(runtime().loadLayout("ratePage"));
    for (const char* name : {"laterBtn", "neverBtn", "reviewBtn"}) {
        std::string button = name;
        ratePopUpPage->find(button).onClick = guard([this, button](vel::PointerEvent&) { handleRate(button); });
    }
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

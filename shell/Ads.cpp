// The ad hooks the machine screens and the lobby call: thin forwards to the ad manager (every
// operation changes nothing when the platform has no ad network).
#include "engine/MachineScreen.h"
#include "machines/Catalogue.h"
#include "platform/Runtime.h"
#include "shell/HousePromotion.h"
#include "shell/Main.h"
#include "shell/adManager.h"

void Main::showBanner() {
    ++promotionTurn_;
    refreshPromotion();
    if (adSelector) adSelector->showBannerAds();
}
void Main::hideBanner() {
    if (adSelector) adSelector->hideBanner();
}
void Main::unHideBanner() {
    if (adSelector) adSelector->unHideBanner();
}
void Main::loadInterAds() {
    if (adSelector) adSelector->loadInterAds();
}
void Main::showInterAds() {
    ++promotionTurn_;
    refreshPromotion();
    if (adSelector) adSelector->showInterAds();
}

void Main::refreshPromotion() {
    if (!adSelector) return;
    const int open = machinePage ? machinePage->definition().number : 0;
    adSelector->setPromotion(choosePromotion(record_.number("levelNumber"), open, lastOpened_, promotionTurn_));
}

void Main::onPromotionTapped(int machine) {
    const vel::CatalogueEntry* e = vel::catalogueEntry(machine);
    // The page says itself when a locked machine unlocks; a stale tap changes nothing.
    if (!e || !vel::tileUnlocked(*e, record_.number("levelNumber"))) {
        log("ads: promoted machine " + std::to_string(machine) + " is not open");
        return;
    }
    promotionPending_ = machine;
    followPromotion();
}

// As a lobby tile would: from the lobby the machine opens at once; from a machine only once its
// controls are live and no prompt is up (controlsLive tries again), then through the lobby.
void Main::followPromotion() {
    const int n = promotionPending_;
    if (!n) return;
    if (machinePage) {
        if (machinePage->definition().number == n) {
            promotionPending_ = 0;
            return;
        }
        if (!canLeaveMachine() || !promptMayOpen() || ratePopUpPage || leaderBoardOn) return;
        if (settingPage) removeSettingPage();
        gotoLobby();  // the new lobby opens it (addLobby)
        return;
    }
    if (lobbyPage) {
        promotionPending_ = 0;
        openMachine(n);
    }
}

// Around an overlay game (double or nothing, the streak game): an interstitial is requested and the
// banner hidden while it opens; when it closes the interstitial shows and the banner comes back.
void Main::adForMini(bool overlayClosed) {
    if (!overlayClosed) {
        loadInterAds();
        hideBanner();
    } else {
        showInterAds();
        unHideBanner();
    }
}

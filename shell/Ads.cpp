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
    if (adSelector_) adSelector_->showBannerAds();
}
void Main::hideBanner() {
    if (adSelector_) adSelector_->hideBanner();
}
void Main::unHideBanner() {
    if (adSelector_) adSelector_->unHideBanner();
}
void Main::loadInterAds() {
    if (adSelector_) adSelector_->loadInterAds();
}
void Main::showInterAds() {
    ++promotionTurn_;
    refreshPromotion();
    if (adSelector_) adSelector_->showInterAds();
}

void Main::refreshPromotion() {
    if (!adSelector_) return;
    const int open = machinePage_ ? machinePage_->definition().number : 0;
    adSelector_->setPromotion(choosePromotion(progress().storedLevel(), open, lastOpened_, promotionTurn_));
}

void Main::onPromotionTapped(int machine) {
    const vel::CatalogueEntry* e = vel::catalogueEntry(machine);
    // The page says itself when a locked machine unlocks; a stale tap changes nothing.
    if (!e || !vel::tileUnlocked(*e, progress().storedLevel())) {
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
    if (machinePage_) {
        if (machinePage_->definition().number == n) {
            promotionPending_ = 0;
            return;
        }
        if (!canLeaveMachine() || !promptMayOpen() || ratePrompt_.isOpen() || leaderBoard_.isOpen()) return;
        if (settingPage_) removeSettingPage();
        gotoLobby();  // the new lobby opens it (addLobby)
        return;
    }
    if (lobbyPage_) {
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

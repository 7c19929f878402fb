// The game's ad hooks (forwards to the ad manager) and the house promotion they keep up to date.
#include "shell/AdHooks.h"

#include <string>

#include "engine/MachineScreen.h"
#include "machines/Catalogue.h"
#include "platform/Runtime.h"
#include "shell/HousePromotion.h"
#include "shell/Main.h"
#include "shell/adManager.h"

AdHooks::AdHooks(Main& shell) : shell_(shell) {}
// Defined here because the unique_ptr needs the complete adManager to delete it, and the header
// only declares that class.
AdHooks::~AdHooks() = default;

void AdHooks::start() {
    // A repeated call keeps the existing manager and its state.
    if (!manager_) manager_ = std::make_unique<adManager>(shell_);
}

// The count rises first so that the promotion is chosen for this showing, and the promotion is set
// before the banner is requested. The count rises even without a manager.
void AdHooks::showBanner() {
    ++adsShown_;
    refreshPromotion();
    if (manager_) manager_->showBannerAds();
}
void AdHooks::hideBanner() {
    if (manager_) manager_->hideBanner();
}
void AdHooks::unHideBanner() {
    if (manager_) manager_->unHideBanner();
}
void AdHooks::removeBanner() {
    if (manager_) manager_->removeBannerAds();
}
void AdHooks::loadInterAds() {
    if (manager_) manager_->loadInterAds();
}
// Shares its count with showBanner, so a banner followed by an interstitial advances the promotion
// twice.
void AdHooks::showInterAds() {
    ++adsShown_;
    refreshPromotion();
    if (manager_) manager_->showInterAds();
}

void AdHooks::aroundOverlayGame(bool closed) {
    if (!closed) {
        loadInterAds();
        hideBanner();
    } else {
        showInterAds();
        unHideBanner();
    }
}

void AdHooks::showVideo(double before, double after, MachineScreen* machine) {
    if (manager_) manager_->showVideo(before, after, machine);
}

void AdHooks::machineOpened(int machine, double at) { lastOpened_[machine] = at; }

void AdHooks::refreshPromotion() {
    if (!manager_) return;
    // Null when no machine is on screen; the choice then gets 0 as the machine number.
    const MachineScreen* open = shell_.machinePage();
    manager_->setPromotion(choosePromotion(shell_.player().progress().storedLevel(),
                                           open ? open->definition().number : 0, lastOpened_, adsShown_));
}

bool AdHooks::promotionTapped(int machine) {
    // Null for an unknown number, so it must be tested before tileUnlocked dereferences it.
    const vel::CatalogueEntry* e = vel::catalogueEntry(machine);
    // The page says itself when a locked machine unlocks; a stale tap changes nothing.
    if (!e || !vel::tileUnlocked(*e, shell_.player().progress().storedLevel())) {
        if (auto* l = shell_.runtime().services().log)
            l->line("ads: promoted machine " + std::to_string(machine) + " is not open");
        return false;
    }
    // Only remembered here; a later tap replaces it, and promotionFollowed() clears it.
    promotedMachine_ = machine;
    return true;
}

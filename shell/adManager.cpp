/*
 * Runs the banner, interstitials and rewarded videos over one network pointer, which stays null
 * when no supported network exists, so that each call then does nothing, logs or ends in the
 * toast. For a video, the two possible results are stored first; the network's events then set the
 * reward flag, and the closing event picks one result and hands it to the shell, where it reaches
 * the doubling. An interstitial hides the banner, and its dismissal requests the next one and
 * shows the banner again.
 */
#include "shell/adManager.h"

#include "platform/Runtime.h"
#include "shell/GameSettings.h"
#include "shell/Main.h"

namespace {

// The profile: exactly 5 gives "marsk", so each comes about half of the time.
AdProfile drawProfile(double r) { return r * 10 > 5 ? AdProfile::Kelvo : AdProfile::Marsk; }

}  // namespace

// The profile takes one value from the rules source before the network is looked at, so that
// source moves on by one even without ads. A draw of 0.5 gives Marsk, 0.51 gives Kelvo.
adManager::adManager(Main& shell) : shell_(shell), profile_(drawProfile(shell.runtime().rules().next())) {
    auto* ads = shell.runtime().services().ads;
    if (!ads || !ads->supported()) {
        log("the ad network is not supported on this device");
        return;
    }
    sdk_ = ads;
    sdk_->initialize(unitId(AdUnit::Banner));
    loadAdmobVideo();
    sdk_->onVideoStarted = shell.guard([this] { onRewardedVideoStarted(); });
    sdk_->onVideoRewarded = shell.guard([this] { onRewardedVideoRewarded(); });
    sdk_->onVideoClosed = shell.guard([this] { onRewardedVideoClosed(); });
    sdk_->onPromotionTapped = shell.guard([this](int machine) { shell_.onPromotionTapped(machine); });
    loadInterAds();
    loadAdmobVideo();
}

// The guards on the handlers follow the shell, not this manager, while the handlers capture the
// manager. They are cleared here so that a later network event cannot call into a destroyed
// object.
adManager::~adManager() {
    if (!sdk_) return;
    sdk_->onVideoStarted = nullptr;
    sdk_->onVideoRewarded = nullptr;
    sdk_->onVideoClosed = nullptr;
    sdk_->onInterstitialDismissed = nullptr;
    sdk_->onPromotionTapped = nullptr;
}

void adManager::setPromotion(const vel::AdPromotion& promotion) {
    // Compared with the last promotion passed on, so repeated calls with equal content do not
    // reach the network.
    if (!sdk_ || promotion == promotion_) return;
    promotion_ = promotion;
    sdk_->setPromotion(promotion);
}

void adManager::log(const std::string& line) {
    if (auto* l = shell_.runtime().services().log) l->line(line);
}

std::string adManager::unitId(AdUnit unit) const {
    const bool kelvo = profile_ == AdProfile::Kelvo;
    switch (unit) {
    case AdUnit::Banner: return kelvo ? settings::kelvoAdmobBanner : settings::marskAdmobBanner;
    case AdUnit::Interstitial: return kelvo ? settings::kelvoAdmobInter : settings::marskAdmobInter;
    case AdUnit::Video: return kelvo ? settings::kelvoAdmobVideo : settings::marskAdmobVideo;
    }
    return "";
}

// --- banner --------------------------------------------------------------------------------------

void adManager::showBannerAds() {
    if (shell_.place() == Main::Place::Lobby) return;
    if (!sdk_) {
        log("ads: banner not shown (no ad network)");
        return;
    }
    sdk_->showBanner();
}

void adManager::removeBannerAds() {
    if (sdk_) sdk_->destroyBanner();
}
void adManager::hideBanner() {
    if (sdk_) sdk_->setBannerVisible(false);
}
void adManager::unHideBanner() {
    if (sdk_) sdk_->setBannerVisible(true);
}

// --- interstitials -------------------------------------------------------------------------------

void adManager::loadInterAds() {
    if (sdk_) sdk_->loadInterstitial(unitId(AdUnit::Interstitial));
}

void adManager::showInterAds() {
    if (!sdk_) return;
    // No readiness test: without a loaded interstitial nothing shows and the banner stays hidden
    // until something makes it visible again.
    sdk_->showInterstitial();
    hideBanner();
    if (!interSubscribed_) {
        interSubscribed_ = true;
        sdk_->onInterstitialDismissed = shell_.guard([this] { onInterDismissed(); });
    }
}

void adManager::onInterDismissed() {
    loadInterAds();
    unHideBanner();
}

// --- rewarded video ------------------------------------------------------------------------------

void adManager::loadAdmobVideo() {
    if (sdk_) sdk_->loadRewardedVideo(unitId(AdUnit::Video));
}

void adManager::showVideo(double before, double after, MachineScreen*) {
    // Stored because the outcome is known only at the closing event. With 4999 as the second
    // value, a rewarded video reports 4999 and the doubling starts.
    valueBeforeView_ = before;
    valueAfterView_ = after;
    if (sdk_ && sdk_->rewardedVideoReady()) {
        sdk_->showRewardedVideo();
        return;
    }
    loadAdmobVideo();
    shell_.showToast();
}

void adManager::onRewardedVideoStarted() { rewarded_ = false; }
void adManager::onRewardedVideoRewarded() { rewarded_ = true; }

void adManager::onRewardedVideoClosed() {
    loadAdmobVideo();
    // The flag belongs to the video that closed: the next one starts unrewarded even when the
    // network sends no started event for it.
    const double value = rewarded_ ? valueAfterView_ : valueBeforeView_;
    rewarded_ = false;
    shell_.onVideoAdFinished(value);
}

#include "shell/adManager.h"

#include "platform/Runtime.h"
#include "shell/GameSettings.h"
#include "shell/Main.h"

adManager::adManager(Main& shell)
    : kelvoAdmobBanner(settings::kelvoAdmobBanner),
      kelvoAdmobInter(settings::kelvoAdmobInter),
      kelvoAdmobVideo(settings::kelvoAdmobVideo),
      marskAdmobBanner(settings::marskAdmobBanner),
      marskAdmobInter(settings::marskAdmobInter),
      marskAdmobVideo(settings::marskAdmobVideo),
      prntMain(shell) {
    // The profile: exactly 5 gives "marsk", so each comes about half of the time.
    const double r = shell.runtime().rules().next();
    selectedPerson = r * 10 > 5 ? "kelvo" : "marsk";

    auto* ads = shell.runtime().services().ads;
    if (!ads || !ads->supported()) {
        log("the ad network is not supported on this device");
        return;
    }
    sdk_ = ads;
    sdk_->initialize(unitId("AdmobBanner"));
    loadAdmobVideo();
    sdk_->onVideoStarted = shell.guard([this] { onRewardedVideoStarted(); });
    sdk_->onVideoRewarded = shell.guard([this] { onRewardedVideoRewarded(); });
    sdk_->onVideoClosed = shell.guard([this] { onRewardedVideoClosed(); });
    sdk_->onPromotionTapped = shell.guard([this](int machine) { prntMain.onPromotionTapped(machine); });
    loadInterAds();
    loadAdmobVideo();
}

adManager::~adManager() {
    if (!sdk_) return;
    sdk_->onVideoStarted = nullptr;
    sdk_->onVideoRewarded = nullptr;
    sdk_->onVideoClosed = nullptr;
    sdk_->onInterstitialDismissed = nullptr;
    sdk_->onPromotionTapped = nullptr;
}

void adManager::setPromotion(const vel::AdPromotion& promotion) {
    if (!sdk_ || promotion == promotion_) return;
    promotion_ = promotion;
    sdk_->setPromotion(promotion);
}

void adManager::log(const std::string& line) {
    if (auto* l = prntMain.runtime().services().log) l->line(line);
}

std::string adManager::unitId(const std::string& purpose) const {
    const bool kelvo = selectedPerson == "kelvo";
    if (purpose == "AdmobBanner") return kelvo ? kelvoAdmobBanner : marskAdmobBanner;
    if (purpose == "AdmobInter") return kelvo ? kelvoAdmobInter : marskAdmobInter;
    if (purpose == "AdmobVideo") return kelvo ? kelvoAdmobVideo : marskAdmobVideo;
    return "";
}

// --- banner --------------------------------------------------------------------------------------

void adManager::showBannerAds() {
    if (prntMain.place() == Main::Place::Lobby) return;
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
    if (sdk_) sdk_->loadInterstitial(unitId("AdmobInter"));
}

void adManager::showInterAds() {
    if (!sdk_) return;
    // No readiness test: without a loaded interstitial nothing shows and the banner stays hidden
    // until something makes it visible again.
    sdk_->showInterstitial();
    hideBanner();
    if (!interSubscribed_) {
        interSubscribed_ = true;
        sdk_->onInterstitialDismissed = prntMain.guard([this] { onInterDismissed(); });
    }
}

void adManager::onInterDismissed() {
    loadInterAds();
    unHideBanner();
}

// --- rewarded video ------------------------------------------------------------------------------

void adManager::loadAdmobVideo() {
    if (sdk_) sdk_->loadRewardedVideo(unitId("AdmobVideo"));
}

void adManager::showVideo(double before, double after, MachineScreen*) {
    valueBeforeView = before;
    valueAfterView = after;
    if (sdk_ && sdk_->rewardedVideoReady()) {
        sdk_->showRewardedVideo();
        return;
    }
    loadAdmobVideo();
    prntMain.showToast();
}

void adManager::onRewardedVideoStarted() { admobRewarded = false; }
void adManager::onRewardedVideoRewarded() { admobRewarded = true; }

void adManager::onRewardedVideoClosed() {
    loadAdmobVideo();
    // The flag belongs to the video that closed: the next one starts unrewarded even when the
    // network sends no started event for it.
    const double value = admobRewarded ? valueAfterView : valueBeforeView;
    admobRewarded = false;
    prntMain.onVideoAdFinished(value);
}

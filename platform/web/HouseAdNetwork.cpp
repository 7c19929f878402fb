#include "Host.h"
#include "WebServices.h"

namespace vel {

// The page keeps the readiness and runs the overlays (web/js/ads.js, "house-ad network"); this side
// forwards the calls and turns the page's events into the interface's callbacks.
void HouseAdNetwork::initialize(const std::string& bannerUnitId) { host::adsInitialize(bannerUnitId); }
void HouseAdNetwork::loadInterstitial(const std::string& unitId) { host::adsLoadInterstitial(unitId); }
void HouseAdNetwork::showInterstitial() { host::adsShowInterstitial(); }
void HouseAdNetwork::loadRewardedVideo(const std::string& unitId) { host::adsLoadVideo(unitId); }
bool HouseAdNetwork::rewardedVideoReady() const { return host::adsVideoReady(); }
void HouseAdNetwork::showRewardedVideo() { host::adsShowVideo(); }
void HouseAdNetwork::showBanner() {
    if (!host::adsShowBanner()) host::debugLine("ads: banner not shown (network not initialised)");
}
void HouseAdNetwork::destroyBanner() { host::adsDestroyBanner(); }
void HouseAdNetwork::setBannerVisible(bool visible) { host::adsSetBannerVisible(visible); }

std::string HouseAdNetwork::deviceId() const {
    if (deviceId_.empty()) deviceId_ = host::adsDeviceId();
    return deviceId_;
}

void HouseAdNetwork::deliverEvent(int event) {
    const std::function<void()>* cb = nullptr;
    switch (event) {
    case InterstitialDismissed: cb = &onInterstitialDismissed; break;
    case VideoStarted: cb = &onVideoStarted; break;
    case VideoRewarded: cb = &onVideoRewarded; break;
    case VideoClosed: cb = &onVideoClosed; break;
    default: return;
    }
    // A copy: the handler may replace itself while it runs.
    std::function<void()> fn = *cb;
    if (fn) fn();
}

} // namespace vel

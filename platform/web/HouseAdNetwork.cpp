#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>

#include <nlohmann/json.hpp>

#include "Host.h"
#include "WebServices.h"

namespace vel {

namespace {
// Where the network keeps its first sight of this device: a session without it is the device's first.
constexpr const char* kFirstSeenKey = "velmora/ads/firstSeen";
}  // namespace

// The page keeps the readiness and runs the overlays (web/js/ads.js, "house-ad network"); this side
// forwards the calls, applies the network's interstitial caps (platform/InterstitialCaps.h) and
// turns the page's events into the interface's callbacks.
void HouseAdNetwork::initialize(const std::string& bannerUnitId) {
    host::adsInitialize(bannerUnitId);
    if (caps_) return;
    std::string seen;
    const bool firstSession = !host::storeGet(kFirstSeenKey, seen) || seen.empty();
    if (firstSession) host::storeSet(kFirstSeenKey, std::to_string(int64_t(emscripten_date_now())));
    caps_.emplace(capFigures_, firstSession, host::now());
}
void HouseAdNetwork::loadInterstitial(const std::string& unitId) { host::adsLoadInterstitial(unitId); }
// A capped interstitial is not shown: to the game it is exactly one that was not loaded. A loaded
// one stays loaded for a later request.
void HouseAdNetwork::showInterstitial() {
    const double now = host::now();
    if (!caps_ || !caps_->mayShow(now)) return;
    if (host::adsShowInterstitial()) caps_->interstitialShown(now);
}
void HouseAdNetwork::loadRewardedVideo(const std::string& unitId) { host::adsLoadVideo(unitId); }
bool HouseAdNetwork::rewardedVideoReady() const { return host::adsVideoReady(); }
void HouseAdNetwork::showRewardedVideo() {
    if (caps_) caps_->videoSeen(host::now());
    host::adsShowVideo();
}
void HouseAdNetwork::showBanner() {
    if (!host::adsShowBanner()) host::debugLine("ads: banner not shown (network not initialised)");
}
void HouseAdNetwork::destroyBanner() { host::adsDestroyBanner(); }
void HouseAdNetwork::setBannerVisible(bool visible) { host::adsSetBannerVisible(visible); }

std::string HouseAdNetwork::deviceId() const {
    if (deviceId_.empty()) deviceId_ = host::adsDeviceId();
    return deviceId_;
}

void HouseAdNetwork::setPromotion(const AdPromotion& p) {
    const nlohmann::json j = {
        {"machine", p.machine},         {"title", p.title},      {"line", p.line}, {"picture", p.picture},
        {"unlockLevel", p.unlockLevel}, {"unlocked", p.unlocked}};
    host::adsSetPromotion(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void HouseAdNetwork::deliverEvent(int event, int value) {
    if (event == VideoClosed && caps_) caps_->videoSeen(host::now());
    if (event == PromotionTapped) {
        // A copy: the handler may replace itself while it runs.
        std::function<void(int)> fn = onPromotionTapped;
        if (fn) fn(value);
        return;
    }
    const std::function<void()>* cb = nullptr;
    switch (event) {
    case InterstitialDismissed: cb = &onInterstitialDismissed; break;
    case VideoStarted: cb = &onVideoStarted; break;
    case VideoRewarded: cb = &onVideoRewarded; break;
    case VideoClosed: cb = &onVideoClosed; break;
    default: return;
    }
    std::function<void()> fn = *cb;
    if (fn) fn();
}

}  // namespace vel

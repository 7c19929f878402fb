// The browser implementations of the platform services (see web/js/ for the page's side).
// Events from the page (a sound ended, an answer arrived, a button was chosen) are delivered by
// main.cpp through the deliver*/on* members below, each as one event of the runtime.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/InterstitialCaps.h"
#include "platform/Services.h"

namespace vel {

// localStorage, one key per record ("velmora/record/<name>"), the record as a JSON object.
// A value of an unknown shape drops that key alone; a text that is not one whole JSON object is kept
// aside as "<key>.damaged" (then ".damaged.2", ...). A record whose save failed is written again at
// every later save until it goes through.
class WebStore final : public Store {
public:
    Record open(const std::string& name) override;
    bool save(const Record& record) override;
    static std::string keyFor(const std::string& name) { return "velmora/record/" + name; }

private:
    std::map<std::string, std::string> unsaved_;  // record name -> text whose save failed
    int failedSaves_ = 0;                         // saves in a row that left something unsaved
};

class WebAudio final : public Audio {
public:
    std::shared_ptr<SoundChannel> play(const std::string& name, int loops = 0) override;
    void stopAll() override;
    void setVolume(double v) override;
    double volume() const override { return volume_; }
    void deliverEnded(int id);

private:
    class Channel;
    std::map<int, std::weak_ptr<Channel>> channels_;
    int nextId_ = 1;
    double volume_ = 1;
};

class WebHttp final : public Http {
public:
    void postForm(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields,
                  std::function<void(const Response&)> done) override;
    void openBrowser(const std::string& url) override;
    void deliverResponse(int id, int status, const std::string& body);

private:
    std::map<int, std::function<void(const Response&)>> pending_;
    int nextId_ = 1;
};

class WebFrameView final : public WebView {
public:
    void show(const std::string& url, Rect stageRect) override;
    void dispose() override;
};

class WebDialogs final : public Dialogs {
public:
    bool supported() const override { return true; }
    void yesNo(const std::string& title, const std::string& message, const std::string& yesLabel,
               const std::string& noLabel, std::function<void(const std::string&)> done) override;
    void alert(const std::string& title, const std::string& message, const std::string& button,
               std::function<void(const std::string&)> done) override;
    void deliverChoice(int id, const std::string& label);

private:
    int open(const std::string& title, const std::string& message, const std::vector<std::string>& labels,
             std::function<void(const std::string&)> done, int focus = 0);
    std::map<int, std::function<void(const std::string&)>> pending_;
    int nextId_ = 1;
};

class WebNotifications final : public Notifications {
public:
    bool supported() const override;
    void initialize() override {}
    void registerApp() override;
    void scheduleRepeating(int id, DateTime firstAt, int64_t intervalMs, const std::string& title,
                           const std::string& message, const std::string& action = "",
                           const std::string& data = "") override;
    void cancel(int id) override;
    void cancelAll() override;
};

class WebLifecycle final : public Lifecycle {
public:
    void keepAwake(bool on) override;
    void terminate() override;
};

// Our own ad network: banner strip, interstitial and rewarded video as page overlays.
class HouseAdNetwork final : public AdNetwork {
public:
    bool supported() const override { return true; }
    void initialize(const std::string& bannerUnitId) override;
    void loadInterstitial(const std::string& unitId) override;
    void showInterstitial() override;
    void loadRewardedVideo(const std::string& unitId) override;
    bool rewardedVideoReady() const override;
    void showRewardedVideo() override;
    void showBanner() override;
    void destroyBanner() override;
    void setBannerVisible(bool visible) override;
    std::string deviceId() const override;
    void setPromotion(const AdPromotion& promotion) override;
    enum Event { InterstitialDismissed = 0, VideoStarted = 1, VideoRewarded = 2, VideoClosed = 3, PromotionTapped = 4 };
    void deliverEvent(int event, int value = 0);
    // The interstitial caps' figures (the test build may change them before the game starts).
    void setCapFigures(const InterstitialCapFigures& figures) { capFigures_ = figures; }

private:
    mutable std::string deviceId_;
    InterstitialCapFigures capFigures_;
    std::optional<InterstitialCaps> caps_;  // from initialize on
};

class WebSocial final : public Social {
public:
    bool supported() const override { return false; }
    void initialize() override {}
    bool facebookSupported() const override { return false; }
    void initFacebook(const std::string&, const std::string&) override {}
};

// Line widths from the page's canvas, kept per font, size, weight and line (a steady frame asks
// the page nothing).
class WebTextMetrics final : public TextMetrics {
public:
    double lineWidth(const std::string& font, double size, bool bold, const std::string& line) override;

private:
    std::unordered_map<std::string, double> widths_;
    std::string key_;
};

class ConsoleLog final : public DebugLog {
public:
    void line(const std::string& text) override;
};

// Every web service, owned together; services() is the bundle the runtime is built on.
struct WebPlatform {
    WebStore store;
    WebAudio audio;
    WebHttp http;
    WebFrameView webView;
    WebDialogs dialogs;
    WebNotifications notifications;
    WebLifecycle lifecycle;
    HouseAdNetwork ads;
    WebSocial social;
    ConsoleLog log;
    WebTextMetrics textMetrics;
    Services services() {
        return Services{&store,
                        &audio,
                        &http,
                        &webView,
                        &dialogs,
                        &notifications,
                        &lifecycle,
                        &ads,
                        &social,
                        &log,
                        nullptr /* no credit journal in the browser */,
                        &textMetrics};
    }
};

// The stored form of a record: a JSON object of its values. decode returns false when the text is
// damaged as a whole; entries that cannot be read are left out, one line each in dropped.
std::string encodeRecord(const Record& record);
bool decodeRecord(const std::string& text, Record& record, std::vector<std::string>& dropped);

}  // namespace vel

// The headless backend's services: each records its calls in a CallLog and lets a test fire its
// events. Sounds end on virtual time (their WAV length, else 1000 ms).
#pragma once
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Runtime.h"
#include "platform/headless/CallLog.h"
#include "platform/headless/HeadlessLedger.h"

namespace vel {

class HeadlessAudio : public Audio {
public:
    HeadlessAudio(CallLog& log, std::string assetsDir) : log_(log), assetsDir_(std::move(assetsDir)) {}
    std::shared_ptr<SoundChannel> play(const std::string& name, int loops = 0) override;
    void stopAll() override;
    void setVolume(double v) override;
    double volume() const override { return volume_; }
    // Length of one playback in ms: assets/sounds/<name>.wav when it is there, else 1000.
    double durationOf(const std::string& name);
    std::vector<std::string> playingNames() const;
    void attach(Runtime* rt);  // sounds end on this runtime's clock; nullptr drops every channel

    class Channel;

private:
    friend class Channel;
    CallLog& log_;
    std::string assetsDir_;
    Runtime* rt_ = nullptr;
    double volume_ = 1;
    std::vector<std::shared_ptr<Channel>> active_;
    std::map<std::string, double> durations_;
};

class HeadlessHttp : public Http {
public:
    explicit HeadlessHttp(CallLog& log) : log_(log) {}
    void postForm(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields,
                  std::function<void(const Response&)> done) override;
    void openBrowser(const std::string& url) override;
    size_t pending() const { return pending_.size(); }
    // Answers the oldest pending post (false when none is pending).
    bool respond(Runtime& rt, int status, const std::string& body);
    void reset() { pending_.clear(); }

private:
    CallLog& log_;
    std::deque<std::function<void(const Response&)>> pending_;
};

class HeadlessWebView : public WebView {
public:
    explicit HeadlessWebView(CallLog& log) : log_(log) {}
    void show(const std::string& url, Rect r) override;
    void dispose() override;
    struct Page {
        std::string url;
        Rect rect;
    };
    const std::optional<Page>& page() const { return page_; }
    std::string describe() const;  // "URL X Y W H" or "none"
    void reset() { page_.reset(); }

private:
    CallLog& log_;
    std::optional<Page> page_;
};

class HeadlessDialogs : public Dialogs {
public:
    explicit HeadlessDialogs(CallLog& log) : log_(log) {}
    bool supported() const override { return supported_; }
    void yesNo(const std::string& title, const std::string& message, const std::string& yesLabel,
               const std::string& noLabel, std::function<void(const std::string&)> done) override;
    void alert(const std::string& title, const std::string& message, const std::string& button,
               std::function<void(const std::string&)> done) override;
    struct Open {
        std::string kind;  // yesNo or alert
        std::string title, message;
        std::vector<std::string> buttons;
        std::function<void(const std::string&)> done;
    };
    // The dialog on screen (the oldest one still open), or nullptr.
    const Open* current() const { return open_.empty() ? nullptr : &open_.front(); }
    std::string describe() const;  // yesNo "T" "M" YES NO, or none
    // Chooses a button of the open dialog; "" dismisses it otherwise. Throws std::invalid_argument
    // when no dialog is open or it has no such button.
    void answer(Runtime& rt, const std::string& label);
    void setSupported(bool s) { supported_ = s; }
    void reset() { open_.clear(); }

private:
    CallLog& log_;
    bool supported_ = true;
    std::deque<Open> open_;
};

class HeadlessNotifications : public Notifications {
public:
    explicit HeadlessNotifications(CallLog& log) : log_(log) {}
    bool supported() const override { return supported_; }
    void initialize() override;
    void registerApp() override;
    void scheduleRepeating(int id, DateTime firstAt, int64_t intervalMs, const std::string& title,
                           const std::string& message, const std::string& action = "",
                           const std::string& data = "") override;
    void cancel(int id) override;
    void cancelAll() override;
    struct Scheduled {
        DateTime firstAt;
        int64_t intervalMs;
        std::string title, message;
    };
    const std::map<int, Scheduled>& scheduled() const { return scheduled_; }
    int lastScheduledId() const { return lastId_; }
    void setSupported(bool s) { supported_ = s; }
    void reset() {
        onReceived = nullptr;
        onResumed = nullptr;
    }

private:
    CallLog& log_;
    bool supported_ = true;
    std::map<int, Scheduled> scheduled_;  // kept by the device across restarts
    int lastId_ = 0;
};

class HeadlessLifecycle : public Lifecycle {
public:
    explicit HeadlessLifecycle(CallLog& log) : log_(log) {}
    void keepAwake(bool on) override;
    void terminate() override;
    bool terminated() const { return terminated_; }
    bool awake() const { return awake_; }
    void reset() {
        onActivate = nullptr;
        onDeactivate = nullptr;
        onKeyDown = nullptr;
        terminated_ = false;
    }

private:
    CallLog& log_;
    bool terminated_ = false;
    bool awake_ = false;
};

class HeadlessAds : public AdNetwork {
public:
    explicit HeadlessAds(CallLog& log) : log_(log) {}
    bool supported() const override { return supported_; }
    void initialize(const std::string& bannerUnitId) override;
    void loadInterstitial(const std::string& unitId) override;
    void showInterstitial() override;
    void loadRewardedVideo(const std::string& unitId) override;
    bool rewardedVideoReady() const override { return videoReady_; }
    void showRewardedVideo() override;
    void showBanner() override;
    void destroyBanner() override;
    void setBannerVisible(bool visible) override;
    std::string deviceId() const override { return deviceId_; }
    // Kept, not logged: the call log's lines stay those of the ad SDK's operations.
    void setPromotion(const AdPromotion& promotion) override { promotion_ = promotion; }
    const AdPromotion& promotion() const { return promotion_; }
    void setSupported(bool s) { supported_ = s; }
    void setVideoReady(bool r) { videoReady_ = r; }
    void setDeviceId(std::string id) { deviceId_ = std::move(id); }
    void reset() {
        onInterstitialDismissed = nullptr;
        onVideoStarted = nullptr;
        onVideoRewarded = nullptr;
        onVideoClosed = nullptr;
        onPromotionTapped = nullptr;
    }

private:
    CallLog& log_;
    bool supported_ = true;
    bool videoReady_ = false;
    std::string deviceId_ = "HEADLESS-DEVICE";
    AdPromotion promotion_;
};

class HeadlessSocial : public Social {
public:
    explicit HeadlessSocial(CallLog& log) : log_(log) {}
    bool supported() const override { return supported_; }
    void initialize() override;
    bool facebookSupported() const override { return facebook_; }
    void initFacebook(const std::string& appId, const std::string& second) override;
    void setSupported(bool s) { supported_ = s; }
    void setFacebookSupported(bool s) { facebook_ = s; }

private:
    CallLog& log_;
    bool supported_ = true, facebook_ = true;
};

class HeadlessLog : public DebugLog {
public:
    explicit HeadlessLog(CallLog& log) : log_(log) {}
    void line(const std::string& text) override;

private:
    CallLog& log_;
};

// A store wrapper that records each save ("store save NAME") and passes it on.
class RecordingStore : public Store {
public:
    RecordingStore(CallLog& log, Store& inner) : log_(log), inner_(inner) {}
    Record open(const std::string& name) override;
    bool save(const Record& record) override;

private:
    CallLog& log_;
    Store& inner_;
};

// Every headless service, sharing one call log; the store is supplied (memory or file).
class HeadlessServices {
public:
    HeadlessServices(CallLog& log, Store& store, std::string assetsDir);
    Services services();
    // Binds the services to a new runtime (sounds end on its clock) and forgets everything of the
    // program before it: open dialogs, playing sounds, the web view, pending posts, event handlers.
    void attach(Runtime* rt);

    CallLog& log;
    RecordingStore store;
    HeadlessAudio audio;
    HeadlessHttp http;
    HeadlessWebView webView;
    HeadlessDialogs dialogs;
    HeadlessNotifications notifications;
    HeadlessLifecycle lifecycle;
    HeadlessAds ads;
    HeadlessSocial social;
    HeadlessLog debugLog;
    HeadlessLedger ledger;  // kept across attach(): the journal spans restarts
};

// Form encoding of a POST body as browsers do it: a=1&b=x+y (space as +, other bytes but
// letters, digits and *-._ as %XX).
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace vel

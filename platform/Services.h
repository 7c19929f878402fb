// The interfaces of every outside service the game uses. Game code sees only these; a backend
// (headless or web) implements them. Failures of optional services are reported by return values
// and never thrown at the game.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Ledger.h"
#include "Value.h"

namespace vel {

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool contains(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// Persistent store of named records.
class Store {
public:
    virtual ~Store() = default;
    // The record as last saved, or an empty record.
    virtual Record open(const std::string& name) = 0;
    // False when the record could not be saved; the store logs why and tries again at its next save.
    virtual bool save(const Record& record) = 0;
    // Called by Record::save after each save that failed, with the record's name: the game tells
    // the player that progress is not being kept.
    std::function<void(const std::string& record)> onSaveFailed;
};

// One playing sound. Stopping it twice, or after it ended, does nothing.
class SoundChannel {
public:
    virtual ~SoundChannel() = default;
    virtual void stop() = 0;
    virtual bool playing() const = 0;
    // Called once when the sound ends by itself (not when stopped).
    std::function<void()> onComplete;
};

class Audio {
public:
    virtual ~Audio() = default;
    // Plays a sound asset by name ("spinSnd"); loops = 0 plays once, -1 forever. Returns nothing when
    // the sound cannot be played (unknown name, no audio device).
    virtual std::shared_ptr<SoundChannel> play(const std::string& name, int loops = 0) = 0;
    virtual void stopAll() = 0;
    // Scales every sound at once; does not stop them.
    virtual void setVolume(double v) = 0;
    virtual double volume() const = 0;
};

class Http {
public:
    virtual ~Http() = default;
    struct Response {
        int status = 0;  // 0: no answer (network error)
        std::string body;
    };
    // Form-encoded POST; the callback runs on the game thread later, never inside the call.
    virtual void postForm(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields,
                          std::function<void(const Response&)> done) = 0;
    // Opens an address in the external browser.
    virtual void openBrowser(const std::string& url) = 0;
};

class WebView {
public:
    virtual ~WebView() = default;
    // Shows a page over a rectangle of the stage (design units). Showing again replaces the page.
    virtual void show(const std::string& url, Rect stageRect) = 0;
    virtual void dispose() = 0;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual bool supported() const = 0;
    // Modal dialogs; the callback receives the chosen button's label (or "" when dismissed otherwise).
    virtual void yesNo(const std::string& title, const std::string& message, const std::string& yesLabel,
                       const std::string& noLabel, std::function<void(const std::string&)> done) = 0;
    virtual void alert(const std::string& title, const std::string& message, const std::string& button,
                       std::function<void(const std::string&)> done) = 0;
};

class Notifications {
public:
    virtual ~Notifications() = default;
    virtual bool supported() const = 0;
    virtual void initialize() = 0;
    virtual void registerApp() = 0;
    // A repeating local notification: first at firstAt, then every intervalMs. action: the label of
    // its button ("" for none); data: a JSON object attached to it ("" for none).
    virtual void scheduleRepeating(int id, DateTime firstAt, int64_t intervalMs, const std::string& title,
                                   const std::string& message, const std::string& action = "",
                                   const std::string& data = "") = 0;
    virtual void cancel(int id) = 0;
    virtual void cancelAll() = 0;
    // Events: a notification arrives while the app runs; the app is resumed from one. Argument: its id.
    std::function<void(int)> onReceived;
    std::function<void(int)> onResumed;
};

// Application lifecycle: foreground, back key, keep-awake, termination.
class Lifecycle {
public:
    virtual ~Lifecycle() = default;
    std::function<void()> onActivate;
    std::function<void()> onDeactivate;
    // Every key-down that reaches the application; its default action is already suppressed.
    std::function<void(const std::string& key)> onKeyDown;
    virtual void keepAwake(bool on) = 0;
    virtual void terminate() = 0;
};

// What the house ads promote: one of the game's own machines, shown on the banner and the
// interstitial. The game keeps it up to date for the player; a tap on the ad's call to action (the
// banner's PLAY, the interstitial's card) is reported back with the machine's number.
struct AdPromotion {
    int machine = 0;        // the catalogue's machine number (0: nothing to promote)
    std::string title;      // the machine's name
    std::string line;       // the copy
    std::string picture;    // the tile's picture, relative to the assets folder
    int unlockLevel = 0;    // the level that opens it
    bool unlocked = false;  // the player may open it now
    bool operator==(const AdPromotion&) const = default;
};

// The ad network: banner, interstitial and rewarded video.
class AdNetwork {
public:
    virtual ~AdNetwork() = default;
    virtual bool supported() const = 0;
    virtual void initialize(const std::string& bannerUnitId) = 0;
    virtual void loadInterstitial(const std::string& unitId) = 0;
    virtual void showInterstitial() = 0;
    virtual void loadRewardedVideo(const std::string& unitId) = 0;
    virtual bool rewardedVideoReady() const = 0;
    virtual void showRewardedVideo() = 0;
    // A full-width banner along the bottom-left edge.
    virtual void showBanner() = 0;
    virtual void destroyBanner() = 0;
    virtual void setBannerVisible(bool visible) = 0;
    virtual std::string deviceId() const = 0;
    // The house network's promotion (a network without house ads ignores it).
    virtual void setPromotion(const AdPromotion&) {}
    std::function<void()> onInterstitialDismissed;
    std::function<void()> onVideoStarted;
    std::function<void()> onVideoRewarded;
    std::function<void()> onVideoClosed;
    std::function<void(int machine)> onPromotionTapped;
};

class Social {
public:
    virtual ~Social() = default;
    virtual bool supported() const = 0;
    virtual void initialize() = 0;
    virtual bool facebookSupported() const = 0;
    virtual void initFacebook(const std::string& appId, const std::string& second) = 0;
};

class DebugLog {
public:
    virtual ~DebugLog() = default;
    virtual void line(const std::string& text) = 0;
};

// The width of one line of text as the backend draws it, in the units of `size` (the draw list uses it
// to shrink a text that is wider than its box). Without it a fixed per-character estimate is used.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    virtual double lineWidth(const std::string& font, double size, bool bold, const std::string& line) = 0;
};

// Every service of one backend; the entry point builds one and hands it to the runtime.
struct Services {
    Store* store = nullptr;
    Audio* audio = nullptr;
    Http* http = nullptr;
    WebView* webView = nullptr;
    Dialogs* dialogs = nullptr;
    Notifications* notifications = nullptr;
    Lifecycle* lifecycle = nullptr;
    AdNetwork* ads = nullptr;
    Social* social = nullptr;
    DebugLog* log = nullptr;
    Ledger* ledger = nullptr;  // the credit journal (platform/Ledger.h); tests read it
    TextMetrics* textMetrics = nullptr;
};

}  // namespace vel

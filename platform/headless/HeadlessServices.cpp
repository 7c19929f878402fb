/*
 * Plays the part of the device's services: requests become lines in the call log, and those that
 * expect an answer are also kept until the test gives one. HTTP callbacks and dialogs wait in
 * queues answered from the front, and their callbacks run as runtime events. Sounds end on virtual
 * time through an event scheduled on the attached runtime. attach() moves the services from one
 * program to the next and clears what the last one left pending.
 */
#include "platform/headless/HeadlessServices.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace vel {

// --- audio -------------------------------------------------------------------------------------

class HeadlessAudio::Channel : public SoundChannel {
public:
    Channel(HeadlessAudio& audio, std::string name) : audio_(&audio), name_(std::move(name)) {}
    // A second stop, or one after the sound has ended, logs nothing. Stopping does not run
    // onComplete.
    void stop() override {
        if (!playing_) return;
        playing_ = false;
        audio_->log_.add("sound", "stop " + name_);
        finish(false);
    }
    bool playing() const override { return playing_; }
    // Ends the playback; when it ended by itself, its completion runs.
    void finish(bool completed) {
        playing_ = false;
        // When the end event itself calls finish(), it has already zeroed endEvent_, so it does
        // not cancel itself.
        if (audio_->rt_ && endEvent_) audio_->rt_->cancel(endEvent_);
        endEvent_ = 0;
        // Holds a reference during the removal, since active_ may own the last one and erasing it
        // would destroy this channel in the middle of the method.
        auto self = shared_from_this_();
        auto& a = audio_->active_;
        a.erase(std::remove(a.begin(), a.end(), self), a.end());
        if (completed && onComplete) {
            // The copy stays valid if the callback assigns a new onComplete.
            auto cb = onComplete;
            cb();
        }
    }
    std::shared_ptr<Channel> shared_from_this_() {
        for (auto& c : audio_->active_)
            if (c.get() == this) return c;
        return nullptr;
    }
    const std::string& name() const { return name_; }
    bool playing_ = true;
    uint64_t endEvent_ = 0;

private:
    HeadlessAudio* audio_;
    std::string name_;
};

// Length of one playback in milliseconds, worked out once per name and then cached. It is 1000
// when the file is absent or its header gives no usable length. A data chunk of 88200 bytes at
// 44100 bytes per second gives 2000.
double HeadlessAudio::durationOf(const std::string& name) {
    auto it = durations_.find(name);
    if (it != durations_.end()) return it->second;
    double ms = 1000;
    // A name that could lead out of the sounds folder is not parsed and keeps the default length.
    bool safe = !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
                name != "." && name != "..";
    std::ifstream in(assetsDir_ + "/sounds/" + name + ".wav", std::ios::binary);
    if (safe && in) {
        // RIFF/WAVE: the byte rate from "fmt ", the length from "data".
        char hdr[12];
        uint32_t byteRate = 0;
        if (in.read(hdr, 12) && std::memcmp(hdr, "RIFF", 4) == 0 && std::memcmp(hdr + 8, "WAVE", 4) == 0) {
            char ch[8];
            while (in.read(ch, 8)) {
                // Chunk sizes are little-endian; the casts through unsigned char stop bytes above
                // 127 from being sign-extended.
                uint32_t size = uint32_t((unsigned char)ch[4]) | uint32_t((unsigned char)ch[5]) << 8 |
                                uint32_t((unsigned char)ch[6]) << 16 | uint32_t((unsigned char)ch[7]) << 24;
                if (std::memcmp(ch, "fmt ", 4) == 0 && size >= 16) {
                    char fmt[16];
                    if (!in.read(fmt, 16)) break;
                    byteRate = uint32_t((unsigned char)fmt[8]) | uint32_t((unsigned char)fmt[9]) << 8 |
                               uint32_t((unsigned char)fmt[10]) << 16 | uint32_t((unsigned char)fmt[11]) << 24;
                    // Skips the rest of the chunk and its pad byte, as RIFF chunks start at even
                    // offsets: a size of 18 skips 2 more bytes, a size of 17 skips 1 and the pad.
                    in.seekg(std::streamoff(size - 16 + (size & 1)), std::ios::cur);
                } else if (std::memcmp(ch, "data", 4) == 0) {
                    // The search ends at the data chunk, so a "fmt " chunk placed after it is not
                    // seen and the default stays.
                    if (byteRate > 0) ms = double(size) * 1000.0 / double(byteRate);
                    break;
                } else {
                    in.seekg(std::streamoff(size + (size & 1)), std::ios::cur);
                }
            }
        }
    }
    durations_[name] = ms;
    return ms;
}

std::shared_ptr<SoundChannel> HeadlessAudio::play(const std::string& name, int loops) {
    log_.add("sound", loops == 0 ? "play " + name : "play " + name + " loops=" + std::to_string(loops));
    auto ch = std::make_shared<Channel>(*this, name);
    active_.push_back(ch);
    if (rt_ && loops >= 0) {
        // loops counts the repeats after the first playback: 2 loops of a 1000 ms sound end after
        // 3000 ms. A negative count schedules no end, so the sound stays active until it is
        // stopped.
        double total = durationOf(name) * double(loops + 1);
        // The weak pointer keeps the scheduled event from prolonging the channel's life; if the
        // channel is gone, the event does nothing.
        std::weak_ptr<Channel> w = ch;
        ch->endEvent_ = rt_->schedule(total, [w] {
            if (auto c = w.lock()) {
                c->endEvent_ = 0;
                if (c->playing_) c->finish(true);
            }
        });
    }
    return ch;
}

void HeadlessAudio::stopAll() {
    log_.add("sound", "stopAll");
    // Iterates over a copy because finish() erases from active_. The single stopAll line stands
    // for all the sounds, and no completion runs.
    auto all = active_;
    for (auto& c : all) c->finish(false);
}

void HeadlessAudio::setVolume(double v) {
    volume_ = v;
    log_.add("sound", "volume " + formatNumber(v));
}

std::vector<std::string> HeadlessAudio::playingNames() const {
    std::vector<std::string> out;
    for (auto& c : active_) out.push_back(c->name());
    return out;
}

void HeadlessAudio::attach(Runtime* rt) {
    // Channels are silenced without cancelling their events, which belong to the previous runtime.
    // A handle kept from the old program then does nothing on stop(), because playing_ is false.
    for (auto& c : active_) c->playing_ = false, c->endEvent_ = 0;
    active_.clear();
    rt_ = rt;
    volume_ = 1;  // a new program starts at full volume
}

// --- http and browser --------------------------------------------------------------------------

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    // Form encoding, byte by byte: "a b&c" becomes "a+b%26c", and a UTF-8 "é" becomes "%C3%A9".
    // The unsigned char keeps isalnum and the hex index in range for bytes above 127.
    auto enc = [](const std::string& s) {
        static const char* hex = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : s) {
            if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
                out += char(c);
            else if (c == ' ')
                out += '+';
            else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    };
    std::string body;
    for (auto& [k, v] : fields) {
        if (!body.empty()) body += '&';
        body += enc(k) + "=" + enc(v);
    }
    return body;
}

void HeadlessHttp::postForm(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields,
                            std::function<void(const Response&)> done) {
    log_.add("http", "post " + url + " " + formEncode(fields));
    // Queued even when the callback is empty, so that answers keep matching posts in order.
    pending_.push_back(std::move(done));
}

void HeadlessHttp::openBrowser(const std::string& url) { log_.add("browser", "open " + url); }

// Answers the oldest waiting post; false when none waits. The entry leaves the queue before its
// callback runs, so a post made inside the callback joins the end and waits for its own answer.
bool HeadlessHttp::respond(Runtime& rt, int status, const std::string& body) {
    if (pending_.empty()) return false;
    auto done = std::move(pending_.front());
    pending_.pop_front();
    Response r{status, body};
    if (done) rt.runEvent([&] { done(r); });
    return true;
}

// --- web view ----------------------------------------------------------------------------------

void HeadlessWebView::show(const std::string& url, Rect r) {
    // Set before logging, because describe() reads page_.
    page_ = Page{url, r};
    log_.add("browser", "webview show " + describe());
}

void HeadlessWebView::dispose() {
    page_.reset();
    log_.add("browser", "webview dispose");
}

std::string HeadlessWebView::describe() const {
    if (!page_) return "none";
    const Rect& r = page_->rect;
    return page_->url + " " + formatNumber(r.x) + " " + formatNumber(r.y) + " " + formatNumber(r.width) + " " +
           formatNumber(r.height);
}

// --- dialogs -----------------------------------------------------------------------------------

void HeadlessDialogs::yesNo(const std::string& title, const std::string& message, const std::string& yesLabel,
                            const std::string& noLabel, std::function<void(const std::string&)> done) {
    Open d{"yesNo", title, message, {yesLabel, noLabel}, std::move(done)};
    log_.add("dialog",
             "dialog yesNo " + quoted(title) + " " + quoted(message) + " " + word(yesLabel) + " " + word(noLabel));
    // Without dialog support the request is still logged, but nothing opens and done is not
    // called.
    if (supported_) open_.push_back(std::move(d));
}

void HeadlessDialogs::alert(const std::string& title, const std::string& message, const std::string& button,
                            std::function<void(const std::string&)> done) {
    Open d{"alert", title, message, {button}, std::move(done)};
    log_.add("dialog", "dialog alert " + quoted(title) + " " + quoted(message) + " " + word(button));
    if (supported_) open_.push_back(std::move(d));
}

std::string HeadlessDialogs::describe() const {
    const Open* d = current();
    if (!d) return "none";
    std::string s = d->kind + " " + quoted(d->title) + " " + quoted(d->message);
    for (auto& b : d->buttons) s += " " + word(b);
    return s;
}

// Answers the dialog at the front of the queue. A label must match one of its buttons exactly,
// except the empty label, which is accepted for any dialog and passed on as it is.
void HeadlessDialogs::answer(Runtime& rt, const std::string& label) {
    if (open_.empty()) throw std::invalid_argument("no dialog is open");
    Open& d = open_.front();
    if (!label.empty() && std::find(d.buttons.begin(), d.buttons.end(), label) == d.buttons.end()) {
        std::string names;
        for (auto& b : d.buttons) names += (names.empty() ? "" : ", ") + word(b);
        throw std::invalid_argument("the open dialog has no button " + word(label) + " (buttons: " + names + ")");
    }
    // The callback is moved out first, since pop_front() destroys the dialog that d refers to.
    // With the dialog gone before the callback runs, current() no longer shows it there.
    auto done = std::move(d.done);
    open_.pop_front();
    if (done) rt.runEvent([&] { done(label); });
}

// --- notifications -----------------------------------------------------------------------------

void HeadlessNotifications::initialize() { log_.add("notify", "notify initialize"); }
void HeadlessNotifications::registerApp() { log_.add("notify", "notify register"); }

void HeadlessNotifications::scheduleRepeating(int id, DateTime firstAt, int64_t intervalMs, const std::string& title,
                                              const std::string& message, const std::string& action,
                                              const std::string& data) {
    // The button label and the attached data are logged only when given.
    std::string extra;
    // Data given without an action is preceded by an empty quoted label, so it keeps its position
    // in the line.
    if (!action.empty() || !data.empty()) extra = " " + quoted(action) + (data.empty() ? "" : " " + data);
    log_.add("notify", "notify schedule " + std::to_string(id) + " @" + formatIso(firstAt) + " " +
                           std::to_string(intervalMs) + " " + quoted(title) + " " + quoted(message) + extra);
    if (!supported_) return;
    // Scheduling an id again replaces its earlier entry. An unsupported device returns above,
    // leaving both the schedule and lastId_ unchanged.
    scheduled_[id] = Scheduled{firstAt, intervalMs, title, message};
    lastId_ = id;
}

// An id that is not scheduled is logged all the same and changes nothing else.
void HeadlessNotifications::cancel(int id) {
    log_.add("notify", "notify cancel " + std::to_string(id));
    scheduled_.erase(id);
}

void HeadlessNotifications::cancelAll() {
    log_.add("notify", "notify cancelAll");
    scheduled_.clear();
}

// --- lifecycle, ads, social, log, store ------------------------------------------------------------

void HeadlessLifecycle::keepAwake(bool on) {
    awake_ = on;
    log_.add("app", std::string("app keepAwake ") + (on ? "true" : "false"));
}

// Only raises a flag and logs; the program keeps running until the harness ends it.
void HeadlessLifecycle::terminate() {
    terminated_ = true;
    log_.add("app", "app terminate");
}

// The ad calls here just leave a line. The ad events come from the test, through Harness methods
// such as videoRewarded().
void HeadlessAds::initialize(const std::string& id) { log_.add("ads", "ads initialize " + word(id)); }
void HeadlessAds::loadInterstitial(const std::string& id) { log_.add("ads", "ads loadInterstitial " + word(id)); }
void HeadlessAds::showInterstitial() { log_.add("ads", "ads showInterstitial"); }
void HeadlessAds::loadRewardedVideo(const std::string& id) { log_.add("ads", "ads loadRewardedVideo " + word(id)); }
void HeadlessAds::showRewardedVideo() { log_.add("ads", "ads showRewardedVideo"); }
void HeadlessAds::showBanner() { log_.add("ads", "ads showBanner"); }
void HeadlessAds::destroyBanner() { log_.add("ads", "ads destroyBanner"); }
void HeadlessAds::setBannerVisible(bool v) {
    log_.add("ads", std::string("ads bannerVisible ") + (v ? "true" : "false"));
}

void HeadlessSocial::initialize() { log_.add("social", "social initialize"); }
void HeadlessSocial::initFacebook(const std::string& appId, const std::string& second) {
    log_.add("social", "social initFacebook " + word(appId) + " " + word(second));
}

void HeadlessLog::line(const std::string& text) { log_.add("log", "log " + text); }

// Rebuilds the record with this store as its owner, so that its save() comes through here and is
// logged; a record bound to the inner store would bypass the log.
Record RecordingStore::open(const std::string& name) {
    Record r = inner_.open(name);
    Record out(this, name);
    out.values() = r.values();
    return out;
}

bool RecordingStore::save(const Record& record) {
    // Saves first, because the line also reports a failure.
    const bool saved = inner_.save(record);
    log_.add("store", "store save " + word(record.name()) + (saved ? "" : " failed"));
    return saved;
}

HeadlessServices::HeadlessServices(CallLog& l, Store& s, std::string assetsDir)
    : log(l),
      store(l, s),
      audio(l, std::move(assetsDir)),
      http(l),
      webView(l),
      dialogs(l),
      notifications(l),
      lifecycle(l),
      ads(l),
      social(l),
      debugLog(l) {}

// The pointers lead into this object, so it must outlive any runtime that uses them.
Services HeadlessServices::services() {
    Services s;
    s.store = &store;
    s.audio = &audio;
    s.http = &http;
    s.webView = &webView;
    s.dialogs = &dialogs;
    s.notifications = &notifications;
    s.lifecycle = &lifecycle;
    s.ads = &ads;
    s.social = &social;
    s.log = &debugLog;
    s.ledger = &ledger;
    return s;
}

// Called with null before a runtime is destroyed and with the new one after it is built. Only
// audio keeps the runtime, as it schedules events; HTTP and dialogs are handed one with each
// answer. The store and the ledger are not reset, so they carry on across restarts.
void HeadlessServices::attach(Runtime* rt) {
    audio.attach(rt);
    http.reset();
    webView.reset();
    dialogs.reset();
    notifications.reset();
    lifecycle.reset();
    ads.reset();
}

}  // namespace vel

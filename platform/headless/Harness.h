// The test harness: a root object on the headless platform, driven the way a player and the device
// would (virtual time, taps by path, queued random values, dialog answers, ad and notification
// events), with its elements, store and recorded service calls open to inspection.
#pragma once
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/Runtime.h"
#include "platform/headless/CallLog.h"
#include "platform/headless/HeadlessServices.h"
#include "platform/headless/Stores.h"

namespace vel {

#ifndef VELMORA_ASSETS_DIR
#define VELMORA_ASSETS_DIR "assets"
#endif

struct HarnessOptions {
    std::string assetsDir = VELMORA_ASSETS_DIR;
    uint64_t seed = 1;
    std::string storeFile;                      // empty: an in-memory store that starts empty
    std::string recordName = "myScoresObject";  // the record read by record() and setRecordValue()
};

class Harness {
public:
    using RootFactory = std::function<std::unique_ptr<DisplayObject>(Runtime&)>;
    explicit Harness(RootFactory factory, HarnessOptions options = {});
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // --- the program -----------------------------------------------------------------------------
    // Creates the root object and places it on the stage.
    void start();
    // Ends the program as the platform would (nothing saved beyond what was saved) and starts a new
    // one on the same store; the device clock runs on, queued random values are dropped.
    void restart();
    bool started() const { return root_ != nullptr; }
    Runtime& runtime() { return *rt_; }
    DisplayObject& root();
    HeadlessServices& services() { return *services_; }
    CallLog& log() { return log_; }

    // --- time --------------------------------------------------------------------------------------
    void advance(double ms) { rt_->advance(ms); }
    double now() const { return rt_->now(); }
    void setClock(DateTime t) { rt_->setDateTime(t); }
    void setClock(const std::string& iso);  // throws std::invalid_argument on a malformed date

    // --- elements (paths from the root's children: "lobby.iconHolder.game2") -------------------
    DisplayObject* tryFind(const std::string& path);
    DisplayObject& find(const std::string& path);  // throws LayoutError naming the path
    // A press and release at the centre of the element, through hit testing: a hidden, disabled
    // or covered element does not get it. True when the element (or one inside it) was hit.
    bool tap(const std::string& path);
    void down(double x, double y) { rt_->pointerDown(x, y); }
    void move(double x, double y) { rt_->pointerMove(x, y); }
    void up(double x, double y) { rt_->pointerUp(x, y); }

    // --- device events -----------------------------------------------------------------------------
    void key(const std::string& name) { rt_->keyDown(name); }
    void keyBack() { key("back"); }
    void activate();
    void deactivate();

    // --- randomness --------------------------------------------------------------------------------
    void queueRandom(double r) { rt_->rules().queue(r); }
    void queueRandom(std::initializer_list<double> rs) {
        for (double r : rs) queueRandom(r);
    }

    // --- dialogs -----------------------------------------------------------------------------------
    bool dialogOpen() const { return services_->dialogs.current() != nullptr; }
    std::string dialog() const { return services_->dialogs.describe(); }
    void answerDialog(const std::string& label) { services_->dialogs.answer(*rt_, label); }

    // --- ads, notifications, HTTP --------------------------------------------------------------------
    void setVideoReady(bool ready) { services_->ads.setVideoReady(ready); }
    void videoStarted();
    void videoRewarded();
    void videoClosed();
    void interstitialDismissed();
    // Delivers a local notification (id < 0: the last one scheduled).
    void notificationReceived(int id = -1);
    void notificationResumed(int id = -1);
    bool respondHttp(int status, const std::string& body = "") { return services_->http.respond(*rt_, status, body); }

    // --- the store ---------------------------------------------------------------------------------
    // The record as last saved.
    Record record() { return store().open(options_.recordName); }
    // Writes a value of the record in the store, as a previous run would have saved it.
    void setRecordValue(const std::string& key, Value v);
    void clearRecord();
    // The file store's whole file, written as it stands (a damaged disk); an error without --store.
    void writeStoreFile(const std::string& text);
    // From now on every save fails and changes nothing, as on a device that refuses writes.
    void setSavesFail(bool fail);
    Store& store();
    FileStore* fileStore() { return fileStore_.get(); }

    // --- recorded calls ------------------------------------------------------------------------------
    std::vector<std::string> calls(const std::string& kind) { return log_.take(kind); }
    const std::vector<std::string>& allCalls(const std::string& kind) const { return log_.all(kind); }

private:
    void boot();  // a new runtime on the same store and services
    RootFactory factory_;
    HarnessOptions options_;
    CallLog log_;
    MemoryStore memoryStore_;
    std::unique_ptr<FileStore> fileStore_;
    std::unique_ptr<HeadlessServices> services_;
    std::unique_ptr<Runtime> rt_;
    DisplayObject* root_ = nullptr;
    uint64_t boots_ = 0;
};

}  // namespace vel

/*
 * Runs one program at a time on a headless device whose store, services and call log outlive it.
 * boot() builds a fresh runtime, start() puts the factory's root on its stage, and restart() does
 * both again over the same store. Taps and device events then enter through the runtime, which
 * must exist before any of them.
 */
#include "platform/headless/Harness.h"

#include <fstream>
#include <stdexcept>

namespace vel {

Harness::Harness(RootFactory factory, HarnessOptions options)
    : factory_(std::move(factory)), options_(std::move(options)) {
    if (!options_.storeFile.empty()) {
        fileStore_ = std::make_unique<FileStore>(options_.storeFile);
        fileStore_->onNote = [this](const std::string& note) { log_.add("log", "log store: " + note); };
    }
    // Needs fileStore_ settled first, because store() picks the file store only if it exists.
    services_ = std::make_unique<HeadlessServices>(log_, store(), options_.assetsDir);
    boot();
}

// The services are detached while the runtime still exists, since the audio service keeps a plain
// pointer to it.
Harness::~Harness() {
    root_ = nullptr;
    services_->attach(nullptr);
    rt_.reset();
}

Store& Harness::store() {
    if (fileStore_) return *fileStore_;
    return memoryStore_;
}

// On a restart the old clock is read before its runtime goes, then set on the new one, so device
// time does not jump back.
void Harness::boot() {
    std::optional<DateTime> clock;
    if (rt_) {
        clock = rt_->dateTime();
        root_ = nullptr;
        services_->attach(nullptr);
        rt_.reset();
    }
    // Each boot gets its own seed: with seed 1 the first run uses 1 and the first restart uses 2.
    rt_ = std::make_unique<Runtime>(services_->services(), options_.assetsDir, options_.seed + boots_);
    ++boots_;
    if (clock) rt_->setDateTime(*clock);
    services_->attach(rt_.get());
    if (fileStore_) fileStore_->load();  // what loading finds is logged before the program runs
}

void Harness::start() {
    if (root_) throw std::logic_error("the program is already started");
    auto root = factory_(*rt_);
    if (!root) throw std::logic_error("the root factory made nothing");
    rt_->runEvent([&] { root_ = rt_->stage().addChild(std::move(root)); });
}

void Harness::restart() {
    if (fileStore_) fileStore_->reload();
    boot();
    start();
}

DisplayObject& Harness::root() {
    if (!root_) throw std::logic_error("the program is not started");
    return *root_;
}

void Harness::setClock(const std::string& iso) {
    auto t = parseIso(iso);
    if (!t) throw std::invalid_argument("not a date-time: " + iso + " (expected 2026-12-22T10:15:42.000)");
    setClock(*t);
}

DisplayObject* Harness::tryFind(const std::string& path) { return root_ ? root_->tryFind(path) : nullptr; }

DisplayObject& Harness::find(const std::string& path) {
    if (auto* d = tryFind(path)) return *d;
    throw LayoutError(root_ ? root_->name() : "", path, "no such element");
}

// The press is sent even when something else is hit, so a covering element receives it as it would
// from a finger. The result is settled beforehand, because the handlers may change or remove
// elements. Hitting a child of the element counts, as the walk goes up through the parents.
bool Harness::tap(const std::string& path) {
    DisplayObject& d = find(path);
    double sx, sy;
    d.stageCentre(sx, sy);
    DisplayObject* hit = rt_->hitTest(sx, sy);
    bool reached = false;
    for (DisplayObject* p = hit; p; p = p->parent())
        if (p == &d) reached = true;
    rt_->pointerDown(sx, sy);
    rt_->pointerUp(sx, sy);
    return reached;
}

namespace {
// Runs a copy, so a handler may replace or clear its own hook while it is running. An unset hook
// is skipped.
void call(Runtime& rt, const std::function<void()>& h) {
    if (!h) return;
    auto copy = h;
    rt.runEvent(copy);
}
void callId(Runtime& rt, const std::function<void(int)>& h, int id) {
    if (!h) return;
    auto copy = h;
    rt.runEvent([&] { copy(id); });
}
}  // namespace

void Harness::activate() { call(*rt_, services_->lifecycle.onActivate); }
void Harness::deactivate() { call(*rt_, services_->lifecycle.onDeactivate); }
void Harness::videoStarted() { call(*rt_, services_->ads.onVideoStarted); }
void Harness::videoRewarded() { call(*rt_, services_->ads.onVideoRewarded); }
void Harness::videoClosed() { call(*rt_, services_->ads.onVideoClosed); }
void Harness::interstitialDismissed() { call(*rt_, services_->ads.onInterstitialDismissed); }

void Harness::notificationReceived(int id) {
    callId(*rt_, services_->notifications.onReceived, id < 0 ? services_->notifications.lastScheduledId() : id);
}
void Harness::notificationResumed(int id) {
    callId(*rt_, services_->notifications.onResumed, id < 0 ? services_->notifications.lastScheduledId() : id);
}

// Writes to the store beneath the recording one, so no "store save" line appears in the log.
void Harness::setRecordValue(const std::string& key, Value v) {
    if (fileStore_)
        fileStore_->put(options_.recordName, key, std::move(v));
    else
        memoryStore_.put(options_.recordName, key, std::move(v));
}

void Harness::clearRecord() {
    if (fileStore_)
        fileStore_->clear(options_.recordName);
    else
        memoryStore_.clear(options_.recordName);
}

void Harness::writeStoreFile(const std::string& text) {
    if (!fileStore_) throw std::invalid_argument("a store file needs --store FILE");
    std::ofstream out(fileStore_->path(), std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing brings a write error out here and gets the text to the file before the reload reads
    // it.
    if (!out.flush()) throw std::runtime_error("could not write " + fileStore_->path());
    fileStore_->reload();
}

void Harness::setSavesFail(bool fail) {
    if (fileStore_)
        fileStore_->failSaves = fail;
    else
        memoryStore_.failSaves = fail;
}

}  // namespace vel

/*
 * Runs a clock that moves when told to and drives events, frames and input from it. Scheduled work
 * waits on a heap; advance() fires it in time order and runs frames on a fixed grid in between,
 * while advanceTo() takes its times from the caller. A frame updates tweens, then visual states,
 * then frame callbacks. Pointer input hit-tests the stage tree and bubbles handlers up the
 * parents. Events and frame callbacks sit in reusable slots reached by handles with a generation
 * number, so a stale handle is ignored.
 */
#include "platform/Runtime.h"

#include <algorithm>
#include <cmath>

#include "platform/RuntimeImpl.h"
#include "platform/SlotHandle.h"

namespace vel {

namespace {

// Headless programs start on this device date-time unless told otherwise.
constexpr int64_t kDefaultDate = 1767268800000;  // 2026-01-01T12:00:00.000

// The standard heap functions keep the greatest element in front, so ordering by "later" puts the
// earliest event there. Ties go by seq: two events due at 500 fire in the order they were
// scheduled.
bool later(const Runtime::Impl::Event& a, const Runtime::Impl::Event& b) {
    return a.due > b.due || (a.due == b.due && a.seq > b.seq);
}

}  // namespace

// --- event queue -------------------------------------------------------------------------------

uint64_t Runtime::Impl::schedule(double due, Timer* timer, std::function<void()> fn, const std::weak_ptr<void>* owner) {
    const uint32_t slot = slot_handle::take(eventSlots, freeEventSlots);
    EventSlot& s = eventSlots[slot];
    s.used = true;
    s.timer = timer;
    s.fn = std::move(fn);
    s.owned = owner != nullptr;
    if (owner) s.owner = *owner;
    // A due time in the past is raised to now, so the clock never has to turn back for it.
    heap.push_back(Event{std::max(due, now), ++seq, slot, s.gen});
    std::push_heap(heap.begin(), heap.end(), later);
    ++liveEvents;
    return slot_handle::encode(slot, s.gen);
}

void Runtime::Impl::cancel(uint64_t handle) {
    uint32_t slot = 0, gen = 0;
    if (!slot_handle::decode(handle, slot, gen) || slot >= eventSlots.size()) return;
    EventSlot& s = eventSlots[slot];
    if (!s.used || s.gen != gen) return;
    s.used = false;
    // The heap entry stays behind; the new generation makes popDue() skip it, even after the slot
    // is taken again.
    ++s.gen;
    s.timer = nullptr;
    s.fn = nullptr;
    s.owner.reset();
    freeEventSlots.push_back(slot);
    --liveEvents;
    // Drop cancelled entries once they dominate the heap.
    if (heap.size() > 64 && heap.size() > 4 * liveEvents) {
        // With 20 live events the sweep starts at 81 entries. Erasing breaks the heap order, so
        // the heap is rebuilt afterwards.
        std::erase_if(heap, [&](const Event& e) {
            const EventSlot& es = eventSlots[e.slot];
            return !es.used || es.gen != e.gen;
        });
        std::make_heap(heap.begin(), heap.end(), later);
    }
}

// Takes the earliest live event due by limit, discarding cancelled entries on the way; out is
// untouched when it returns false.
bool Runtime::Impl::popDue(double limit, Event& out) {
    while (!heap.empty() && heap.front().due <= limit) {
        std::pop_heap(heap.begin(), heap.end(), later);
        Event e = heap.back();
        heap.pop_back();
        const EventSlot& s = eventSlots[e.slot];
        if (!s.used || s.gen != e.gen) continue;
        out = e;
        return true;
    }
    return false;
}

void Runtime::Impl::fire(const Event& e) {
    EventSlot& s = eventSlots[e.slot];
    // What is needed leaves the slot before cancel() frees it, and the callback runs last, because
    // it may schedule work that reuses the slot. The owner is tested first, as cancel() resets it.
    Timer* timer = s.timer;
    std::function<void()> fn = std::move(s.fn);
    bool expired = s.owned && s.owner.expired();
    cancel(slot_handle::encode(e.slot, e.gen));
    if (timer) {
        Timer::fireNow(*timer);
        return;
    }
    if (!expired && fn) fn();
}

void Runtime::Impl::flushGraveyard() {
    while (!graveyard.empty()) {
        auto dead = std::move(graveyard);
        graveyard.clear();
        dead.clear();  // destructors may bury more
    }
}

// --- runtime -----------------------------------------------------------------------------------

Runtime::Runtime(Services services, std::string assetsDir, uint64_t seed)
    : services_(services), assetsDir_(std::move(assetsDir)) {
    impl_ = std::make_unique<Impl>(*this, seed);
    impl_->dateBase = kDefaultDate;
    stage_ = std::make_unique<DisplayObject>(*this, "stage");
}

Runtime::~Runtime() {
    // The stage's destruction may bury objects too, hence the second flush; impl_ holds the
    // graveyard and must outlive both.
    impl_->flushGraveyard();
    stage_.reset();
    impl_->flushGraveyard();
}

double Runtime::now() const { return impl_->now; }
uint64_t Runtime::frameCount() const { return impl_->frames; }

DateTime Runtime::dateTime() const { return DateTime{impl_->dateBase + int64_t(std::floor(impl_->now))}; }
// dateBase is the date-time at clock 0. With now at 2500.7, setting 10000 stores 7500, and
// dateTime() gives 7500 + 2500 = 10000.
void Runtime::setDateTime(DateTime t) { impl_->dateBase = t.ms - int64_t(std::floor(impl_->now)); }

void Runtime::advance(double ms) {
    Impl& m = *impl_;
    if (m.depth > 0 || !(ms > 0)) return;  // not from inside an event; nothing to do for ms <= 0
    double target = m.now + ms;
    Impl::Event e;
    for (;;) {
        // Frames fall on the fixed grid k / kFrameRate seconds: the next is the first grid time at or
        // after now that has not run yet, so an event due on a frame's time fires first, then the frame.
        // (index * 1000 / rate keeps whole-second frames exact: frame 60 is at 1000 ms, not 1000.0000000000001.)
        double k = std::ceil(m.now * kFrameRate / 1000.0 - 1e-9);
        // Just after frame 60 at 1000 ms the ceiling still gives k = 60, which has run, so k
        // becomes 61 and the next frame falls at about 1016.67 ms. Without this step the same
        // frame would repeat without end. The 1e-9 terms absorb rounding error near whole k.
        if (k * 1000.0 / kFrameRate <= m.lastFrameAt) k = std::floor(m.lastFrameAt * kFrameRate / 1000.0 + 1e-9) + 1;
        double frameAt = k * 1000.0 / kFrameRate;
        double limit = std::min(frameAt, target);
        if (m.popDue(limit, e)) {
            m.now = std::max(m.now, e.due);
            Impl::Scope scope(m);
            m.fire(e);
            continue;
        }
        if (frameAt <= target) {
            m.now = frameAt;
            runFrame();
            continue;
        }
        break;
    }
    m.now = target;
}

// Fires what is due up to ms, then runs at most one frame there, on the grid or off it. An ms
// before now leaves the clock where it is.
void Runtime::advanceTo(double ms, bool frame) {
    Impl& m = *impl_;
    if (m.depth > 0) return;
    Impl::Event e;
    while (m.popDue(ms, e)) {
        m.now = std::max(m.now, e.due);
        Impl::Scope scope(m);
        m.fire(e);
    }
    m.now = std::max(m.now, ms);
    if (frame) runFrame();
}

void Runtime::runFrame() {
    Impl& m = *impl_;
    Impl::Scope scope(m);
    ++m.frames;
    m.lastFrameAt = m.now;
    m.updateTweens();
    // Playing visual states step once per frame.
    bool gaps = false;
    // The size is read on each pass, so entries appended while stepping are stepped in this same
    // frame. Stopped entries are blanked, not erased, to keep indexes steady.
    for (size_t i = 0; i < m.playing.size(); ++i) {
        DisplayObject* d = m.playing[i];
        if (!d || !d->playing()) {
            if (d) RuntimeAccess::inPlayingList(*d) = false;
            m.playing[i] = nullptr;
            gaps = true;
            continue;
        }
        d->stepStates();
    }
    if (gaps) std::erase(m.playing, nullptr);
    // Frame callbacks present when the frame began run once; removed ones are skipped.
    const size_t n = m.frameOrder.size();
    for (size_t i = 0; i < n; ++i) {
        const uint64_t handle = m.frameOrder[i];
        Impl::FrameCallback* f = m.frameCallback(handle);
        if (!f) continue;
        if (f->owned && f->owner.expired()) {
            removeFrameCallback(handle);
            continue;
        }
        // Moved out while it runs, so a callback that removes itself doesn't destroy the function
        // it is running in.
        auto fn = std::move(f->fn);
        fn();
        // Slots may have moved or been reused meanwhile: look the handle up again.
        if (Impl::FrameCallback* still = m.frameCallback(handle)) still->fn = std::move(fn);
    }
    // Stale handles stay until the loop is over, since erasing inside it would shift the indexes
    // and skip callbacks.
    if (m.frameOrderDirty) {
        std::erase_if(m.frameOrder, [&m](uint64_t handle) { return !m.frameCallback(handle); });
        m.frameOrderDirty = false;
    }
}

uint64_t Runtime::Impl::addFrameCallback(std::function<void()> fn, const std::weak_ptr<void>* owner) {
    const uint32_t slot = slot_handle::take(frameSlots, freeFrameSlots);
    FrameCallback& f = frameSlots[slot];
    f.used = true;
    f.fn = std::move(fn);
    f.owned = owner != nullptr;
    if (owner) f.owner = *owner;
    const uint64_t handle = slot_handle::encode(slot, f.gen);
    frameOrder.push_back(handle);
    return handle;
}

Runtime::Impl::FrameCallback* Runtime::Impl::frameCallback(uint64_t handle) {
    uint32_t slot = 0, gen = 0;
    if (!slot_handle::decode(handle, slot, gen) || slot >= frameSlots.size()) return nullptr;
    FrameCallback& f = frameSlots[slot];
    return f.used && f.gen == gen ? &f : nullptr;
}

uint64_t Runtime::addFrameCallback(std::function<void()> fn) { return impl_->addFrameCallback(std::move(fn), nullptr); }

uint64_t Runtime::addFrameCallback(const DisplayObject& owner, std::function<void()> fn) {
    auto w = owner.lifetime();
    return impl_->addFrameCallback(std::move(fn), &w);
}

void Runtime::removeFrameCallback(uint64_t handle) {
    Impl::FrameCallback* f = impl_->frameCallback(handle);
    if (!f) return;
    f->used = false;
    // Voids the handle at once, so a callback removed during a frame no longer runs in it, even if
    // a new one takes its slot.
    ++f->gen;
    f->fn = nullptr;
    f->owner.reset();
    impl_->freeFrameSlots.push_back(uint32_t(f - impl_->frameSlots.data()));
    impl_->frameOrderDirty = true;
}

// The work is dropped if the owner is gone when it comes due. No handle is returned, so cancel()
// can't be used on it; schedule() is for that.
void Runtime::after(double ms, const DisplayObject& owner, std::function<void()> fn) {
    auto w = owner.lifetime();
    impl_->schedule(impl_->now + std::max(0.0, ms), nullptr, std::move(fn), &w);
}

uint64_t Runtime::schedule(double ms, std::function<void()> fn) {
    return impl_->schedule(impl_->now + std::max(0.0, ms), nullptr, std::move(fn), nullptr);
}

void Runtime::cancel(uint64_t id) { impl_->cancel(id); }

void Runtime::runEvent(const std::function<void()>& fn) {
    Impl::Scope scope(*impl_);
    if (fn) fn();
}

void Runtime::whenIdle(const DisplayObject& owner, std::function<void()> fn) {
    impl_->idleWork.push_back({owner.lifetime(), std::move(fn)});
}

// Runs at most one piece of work per call, oldest first, so the caller can spread it out. Entries
// with a dead owner or no function are discarded on the way; false means nothing ran.
bool Runtime::runIdleWork() {
    auto& queue = impl_->idleWork;
    while (!queue.empty()) {
        Impl::IdleWork w = std::move(queue.front());
        queue.pop_front();
        if (w.owner.expired() || !w.fn) continue;
        runEvent(w.fn);
        return true;
    }
    return false;
}

size_t Runtime::idleWorkWaiting() const {
    return size_t(std::count_if(impl_->idleWork.begin(), impl_->idleWork.end(),
                                [](const Impl::IdleWork& w) { return !w.owner.expired(); }));
}

void Runtime::prepareDrawing(const DisplayObject& root) {
    if (!preparer_) return;
    DrawList list;
    buildDrawList(root, list, services_.textMetrics);
    preparer_(list);
}

size_t Runtime::tweenCount() const { return impl_->activeTweens.size() - impl_->deadInActive; }

QueuedSource& Runtime::rules() { return impl_->rules; }
QueuedSource& Runtime::decorative() { return impl_->deco; }

void Runtime::registerKind(const std::string& kind, ElementFactory factory) { impl_->kinds[kind] = std::move(factory); }

// --- input -------------------------------------------------------------------------------------

namespace {

DisplayObject* hitRec(DisplayObject& d, const Matrix& parentM, double sx, double sy);

// Goes from last to first, so the later of two overlapping siblings gets the hit.
DisplayObject* hitList(const std::vector<std::unique_ptr<DisplayObject>>& kids, const Matrix& m, double sx, double sy) {
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (auto* h = hitRec(**it, m, sx, sy)) return h;
    return nullptr;
}

// m maps local space to the stage, so the point goes back through its inverse. A point outside the
// clip window rules out the whole subtree; descendants are tried before the object's own
// rectangle, so the innermost match wins.
DisplayObject* hitAt(DisplayObject& d, const Matrix& m, double sx, double sy) {
    double lx, ly;
    invert(m).apply(sx, sy, lx, ly);
    if (d.clipWindow() && !d.clipWindow()->contains(lx, ly)) return nullptr;
    if (auto* h = hitList(d.children(), m, sx, sy)) return h;
    if (auto* sc = d.stateChildren())
        if (auto* h = hitList(*sc, m, sx, sy)) return h;
    if (auto r = contentRect(d))
        if (r->contains(lx, ly)) return &d;
    return nullptr;
}

DisplayObject* hitRec(DisplayObject& d, const Matrix& parentM, double sx, double sy) {
    if (!d.visible || !d.input) return nullptr;
    if (!d.wrapWindow()) return hitAt(d, parentM * localMatrix(d), sx, sy);
    // Wrapping window: the point must be inside the window; the strip repeats every period.
    double px, py;
    // The wrap window is in the parent's space, unlike the clip window, which is in the object's
    // own.
    invert(parentM).apply(sx, sy, px, py);
    const Rect& w = *d.wrapWindow();
    if (!w.contains(px, py)) return nullptr;
    double period = d.wrapPeriod() > 0 ? d.wrapPeriod() : d.height();
    if (!(period > 0)) return hitAt(d, parentM * localMatrix(d), sx, sy);
    Rect b = d.localBounds();
    double top = d.y + b.y * d.scaleY, bottom = top + b.height * d.scaleY;
    // Copies k0 to k1 are the ones that may touch the window: a strip from 0 to 100 with period
    // 100 and a window from 0 to 50 give -1 and 1. The loop below tries at most 64, which bounds
    // the work for a tiny period.
    long k0 = long(std::floor((w.y - bottom) / period)), k1 = long(std::ceil((w.y + w.height - top) / period));
    for (long k = k1; k >= k0 && k1 - k < 64; --k) {
        Matrix shift;
        shift.ty = double(k) * period;
        if (auto* h = hitAt(d, parentM * shift * localMatrix(d), sx, sy)) return h;
    }
    return nullptr;
}

struct Chain {
    DisplayObject* obj;
    std::weak_ptr<void> alive;
};

void bubble(DisplayObject* target, DisplayObject* from, PointerHandler DisplayObject::*which, double x, double y,
            DisplayObject* stage) {
    // The path, without the stage, is fixed before the first handler runs, because handlers may
    // destroy or move objects. The lifetime beside each pointer tells whether it can still be
    // used.
    std::vector<Chain> chain;
    for (DisplayObject* d = from; d && d != stage; d = d->parent()) chain.push_back({d, d->lifetime()});
    PointerEvent ev;
    ev.stageX = x;
    ev.stageY = y;
    ev.target = target;
    for (auto& c : chain) {
        if (c.alive.expired()) continue;
        PointerHandler h = c.obj->*which;
        if (!h) continue;
        ev.currentTarget = c.obj;
        h(ev);
    }
}

// Walks up from a, so the first match is the innermost; a or b may itself be the answer.
DisplayObject* commonAncestor(DisplayObject* a, DisplayObject* b) {
    for (DisplayObject* x = a; x; x = x->parent())
        for (DisplayObject* y = b; y; y = y->parent())
            if (x == y) return x;
    return nullptr;
}

}  // namespace

DisplayObject* Runtime::hitTest(double x, double y) {
    Matrix identity;
    return hitRec(*stage_, identity, x, y);
}

void Runtime::pointerDown(double x, double y) {
    Impl::Scope scope(*impl_);
    DisplayObject* t = hitTest(x, y);
    impl_->pressed = t;
    // Kept beside the raw pointer because the object may be destroyed before the release. A press
    // on nothing clears both.
    impl_->pressedAlive = t ? t->lifetime() : std::weak_ptr<void>();
    if (t) bubble(t, t, &DisplayObject::onPress, x, y, stage_.get());
}

void Runtime::pointerMove(double x, double y) {
    Impl::Scope scope(*impl_);
    // While pressed, moves go to the pressed element (pointer capture); otherwise to what is under it.
    DisplayObject* t = !impl_->pressedAlive.expired() ? impl_->pressed : hitTest(x, y);
    if (t) bubble(t, t, &DisplayObject::onMove, x, y, stage_.get());
}

void Runtime::pointerUp(double x, double y) {
    Impl::Scope scope(*impl_);
    DisplayObject* pressed = !impl_->pressedAlive.expired() ? impl_->pressed : nullptr;
    impl_->pressed = nullptr;
    impl_->pressedAlive.reset();
    // Found before the onRelease handlers run, as they may change the tree; the lifetimes taken
    // below show whether either object was destroyed.
    DisplayObject* under = hitTest(x, y);
    DisplayObject* releaseTarget = pressed ? pressed : under;
    auto pressedAlive = pressed ? pressed->lifetime() : std::weak_ptr<void>();
    auto underAlive = under ? under->lifetime() : std::weak_ptr<void>();
    if (releaseTarget) bubble(releaseTarget, releaseTarget, &DisplayObject::onRelease, x, y, stage_.get());
    // A click goes to the innermost element that holds both the press and the release.
    if (!pressed || !under || pressedAlive.expired() || underAlive.expired()) return;
    // Pressing a button's label and releasing on its icon clicks the button. If the two share just
    // the stage, there is no click.
    DisplayObject* c = commonAncestor(pressed, under);
    if (!c || c == stage_.get()) return;
    // A tap that reaches a control sounds as it acts.
    if (!tapSound_.empty() && services_.audio)
        for (DisplayObject* d = c; d && d != stage_.get(); d = d->parent())
            if (d->onClick) {
                // Played once, ahead of the handlers, when some object on the click's path has
                // onClick; other taps are silent.
                services_.audio->play(tapSound_);
                break;
            }
    bubble(c, c, &DisplayObject::onClick, x, y, stage_.get());
}

void Runtime::keyDown(const std::string& key) {
    Impl::Scope scope(*impl_);
    if (services_.lifecycle && services_.lifecycle->onKeyDown) {
        auto h = services_.lifecycle->onKeyDown;
        h(key);
    }
}

// Rebuilds one shared list, so a reference from an earlier call shows the new contents.
const DrawList& Runtime::drawList() {
    buildDrawList(*stage_, impl_->drawList, services_.textMetrics);
    return impl_->drawList;
}

// --- timers ------------------------------------------------------------------------------------

Timer::Timer(Runtime& rt, double delayMs, int repeatCount) : rt_(&rt), delayMs_(delayMs), repeat_(repeatCount) {}

Timer::~Timer() {
    stop();
    auto& m = rt_->impl();
    // Tells a fireNow() still on the stack that its timer is gone, so it returns without touching
    // a member.
    if (m.firingTimer == this) m.firingTimer = nullptr;
}

// count_ survives stop() and start(), so the repeat limit spans them; reset() clears it.
void Timer::start() {
    if (running_) return;
    running_ = true;
    startedAt_ = rt_->now();
    firedSinceStart_ = 0;
    scheduleNext();
}

void Timer::scheduleNext() {
    // Delays below 1 ms are taken as 1 ms, so a repeating timer can never stall the clock.
    double d = std::isfinite(delayMs_) ? std::max(delayMs_, 1.0) : 1e300;
    // Due times count from the start, not from the last firing, so errors don't add up: started at
    // 1000 with a delay of 250, the third firing is due at 1000 + 250 * 3 = 1750.
    scheduleId_ = rt_->impl().schedule(startedAt_ + d * (firedSinceStart_ + 1), this, nullptr, nullptr);
}

void Timer::stop() {
    if (scheduleId_) rt_->impl().cancel(scheduleId_);
    scheduleId_ = 0;
    running_ = false;
}

void Timer::reset() {
    stop();
    count_ = 0;
}

void Timer::fireNow(Timer& t) {
    auto& m = t.rt_->impl();
    t.scheduleId_ = 0;
    ++t.count_;
    ++t.firedSinceStart_;
    // A repeat_ of 0 or less runs until stopped. The next firing is scheduled before the handlers
    // run, so stop() inside a handler cancels it.
    bool last = t.repeat_ > 0 && t.count_ >= t.repeat_;
    if (last)
        t.running_ = false;
    else
        t.scheduleNext();
    // The handlers may destroy the timer (firingTimer is then cleared) or replace themselves.
    m.firingTimer = &t;
    if (t.onTimer) {
        // A local copy outlives the timer if the handler destroys it. Afterwards the function goes
        // back, unless the handler has set a new one.
        auto fn = std::move(t.onTimer);
        t.onTimer = nullptr;
        fn();
        if (m.firingTimer != &t) return;
        if (!t.onTimer) t.onTimer = std::move(fn);
    }
    if (last && t.onComplete) {
        auto fn = std::move(t.onComplete);
        t.onComplete = nullptr;
        fn();
        if (m.firingTimer != &t) return;
        if (!t.onComplete) t.onComplete = std::move(fn);
    }
    m.firingTimer = nullptr;
}

}  // namespace vel

// Internal state of the runtime: the event queue, frame callbacks, the tween pool, deferred
// destruction and input capture. Not part of the contract; only platform/*.cpp include it.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Runtime.h"

namespace vel {

// Property bits of a tween.
// clang-format off
enum : uint16_t {
    kPropX = 1 << 0, kPropY = 1 << 1, kPropScaleX = 1 << 2, kPropScaleY = 1 << 3, kPropRotation = 1 << 4,
    kPropAlpha = 1 << 5, kPropWidth = 1 << 6, kPropHeight = 1 << 7, kPropTint = 1 << 8,
};
// clang-format on
constexpr int kScalarProps = 8;

struct TweenRec {
    uint32_t gen = 1;
    bool live = false;     // in use and not killed
    bool started = false;  // start values read (after the delay)
    bool isThrow = false;
    DisplayObject* target = nullptr;
    uint16_t mask = 0;               // properties this tween still holds
    uint16_t relMask = 0;            // which of them are relative
    double to[kScalarProps] = {};    // as given (relative: the delta)
    double from[kScalarProps] = {};  // read at start
    double goal[kScalarProps] = {};  // resolved end values
    ColorTransform tintFrom, tintTo;
    double startAt = 0;   // ms on the runtime clock when the first cycle begins
    double duration = 0;  // ms, one cycle
    Ease ease = Ease::QuadOut;
    double overshoot = 1.70158;
    int repeat = 0;
    bool yoyo = false;
    // Throw: x(t) = x0 + c1*rho + c2*rho^2, rho = StrongOut(t / duration).
    double x0 = 0, c1 = 0, c2 = 0, throwEnd = 0;
    ThrowOptions throwOpts;  // velocity and limits, applied when it starts
    std::function<void()> onComplete, onUpdate;
};

struct Runtime::Impl {
    explicit Impl(Runtime& r, uint64_t seed) : rt(r), rules(seed), deco(seed, 0xdec0) {}
    Runtime& rt;
    double now = 0;
    uint64_t frames = 0;
    double lastFrameAt = 0;
    int64_t dateBase = 0;  // device ms since epoch at now == 0
    QueuedSource rules;
    QueuedSource deco;

    // --- event queue (timers and one-shot calls): a binary heap with lazy cancellation ---------
    struct Event {
        double due;
        uint64_t seq;
        uint32_t slot, gen;
    };
    struct EventSlot {
        uint32_t gen = 1;
        bool used = false;
        Timer* timer = nullptr;
        std::function<void()> fn;
        std::weak_ptr<void> owner{};
        bool owned = false;
    };
    std::vector<Event> heap;
    std::vector<EventSlot> eventSlots;
    std::vector<uint32_t> freeEventSlots;
    uint64_t seq = 0;
    size_t liveEvents = 0;
    uint64_t schedule(double due, Timer* timer, std::function<void()> fn, const std::weak_ptr<void>* owner);
    void cancel(uint64_t handle);
    bool popDue(double limit, Event& out);
    void fire(const Event& e);

    // --- work ahead (whenIdle): oldest first --------------------------------------------------
    struct IdleWork {
        std::weak_ptr<void> owner;
        std::function<void()> fn;
    };
    std::deque<IdleWork> idleWork;

    // --- frames -------------------------------------------------------------------------------
    // Frame callbacks sit in reused slots (handles as for events and tweens) and run in the order
    // they were added: frameOrder holds their handles, a removed one until the frame ends.
    struct FrameCallback {
        uint32_t gen = 1;
        bool used = false;
        std::function<void()> fn;
        bool owned = false;  // removed at the first frame after its owner is gone
        std::weak_ptr<void> owner{};
    };
    std::vector<FrameCallback> frameSlots;
    std::vector<uint32_t> freeFrameSlots;
    std::vector<uint64_t> frameOrder;
    bool frameOrderDirty = false;
    uint64_t addFrameCallback(std::function<void()> fn, const std::weak_ptr<void>* owner);
    FrameCallback* frameCallback(uint64_t handle);  // nullptr once removed
    std::vector<DisplayObject*> playing;

    // --- tweens -------------------------------------------------------------------------------
    std::vector<TweenRec> tweens;
    std::vector<uint32_t> activeTweens;  // creation order
    std::vector<uint32_t> freeTweens;
    size_t deadInActive = 0;
    double tweenClock = -1;  // while a tween completes: its exact end time (chains do not drift)
    bool updatingTweens = false;
    TweenHandle startTween(DisplayObject& target, double seconds, const TweenProps& props, TweenOptions options);
    TweenHandle startThrow(DisplayObject& target, const std::string& property, ThrowOptions options);
    void killTween(uint32_t slot);
    void beginTween(uint32_t slot);
    void applyTween(TweenRec& t, double elapsed, bool final);
    void updateTweens();
    double tweenNow() const { return tweenClock >= 0 ? tweenClock : now; }

    // --- deferred destruction -----------------------------------------------------------------
    std::vector<std::unique_ptr<DisplayObject>> graveyard;
    int depth = 0;
    void flushGraveyard();
    struct Scope {
        Impl& impl;
        explicit Scope(Impl& i) : impl(i) { ++impl.depth; }
        ~Scope() {
            if (--impl.depth == 0) impl.flushGraveyard();
        }
    };

    // --- input --------------------------------------------------------------------------------
    std::weak_ptr<void> pressedAlive;
    DisplayObject* pressed = nullptr;

    // --- layouts ------------------------------------------------------------------------------
    std::map<std::string, nlohmann::json> layoutCache;
    std::map<std::string, std::pair<double, double>> pictureSizes;
    // The build's index of picture sizes (picture-sizes.txt), for pictures not in the file system
    // (the web build fetches those by address); read once, when a picture file is first missing.
    std::optional<std::map<std::string, std::pair<double, double>>> pictureIndex;
    std::map<std::string, ElementFactory, std::less<>> kinds;

    DrawList drawList;
    Timer* firingTimer = nullptr;
};

// Access to DisplayObject internals for the runtime's .cpp files.
struct RuntimeAccess {
    static std::vector<uint32_t>& tweenSlots(DisplayObject& d) { return d.tweenSlots_; }
    static bool& inPlayingList(DisplayObject& d) { return d.inPlayingList_; }
    static std::string& screen(DisplayObject& d) { return d.screen_; }
    static void notifyAdded(DisplayObject& d) { d.notifyAddedToStage(); }
    static std::vector<std::unique_ptr<DisplayObject>>& children(DisplayObject& d) { return d.children_; }
};

// Tween property access by bit.
double readProp(const DisplayObject& d, uint16_t bit);
void writeProp(DisplayObject& d, uint16_t bit, double v);
int propIndex(uint16_t bit);

}  // namespace vel

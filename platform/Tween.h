// Timed animation of element properties, with the easings and options the game's timings assume.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

namespace vel {

enum class Ease { Linear, QuadOut, StrongOut, BackOut, BounceOut };

// ease(p) for p in [0, 1]; overshoot is used by BackOut only.
double ease(Ease e, double p, double overshoot = 1.70158);

// An absolute target, or a relative one ("by +5000") whose base is read when the tween starts.
struct Target {
    double value = 0;
    bool relative = false;
    Target() = default;
    Target(double v) : value(v) {}
    Target(double v, bool rel) : value(v), relative(rel) {}
};
inline Target by(double delta) { return Target(delta, true); }

// A colour as 0xRRGGBB.
using Rgb = uint32_t;

struct TweenProps {
    std::optional<Target> x{}, y{}, scaleX{}, scaleY{}, rotation{}, alpha{}, width{}, height{};
    std::optional<Rgb> tint{};  // full tint to this colour
    bool removeTint = false;    // back to the identity colour transform
};

struct TweenOptions {
    Ease ease = Ease::QuadOut;
    double overshoot = 1.70158;
    double delay = 0;                  // seconds, waited once before the first cycle
    int repeat = 0;                    // 0 plays once, -1 forever
    bool yoyo = false;                 // odd cycles play backwards
    std::function<void()> onComplete;  // once, after the final value; never for a forever tween
};

// The kinetic throw of one property (see the runtime notes for the reference formula).
struct ThrowOptions {
    double velocity = 0;                           // units per second
    double min = 0, max = 0;                       // the limits it always comes to rest within
    double resistance = 1;                         // units per second squared
    double minDuration = 0.25, maxDuration = 2.5;  // seconds
    double overshoot = 0.2;                        // seconds allowed past a limit
    std::function<void()> onUpdate;
    std::function<void()> onComplete;
};

// A handle to one running tween; it stays valid (and inert) after the tween ends or is killed.
class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(uint64_t id) : id_(id) {}
    uint64_t id() const { return id_; }
    bool valid() const { return id_ != 0; }

private:
    uint64_t id_ = 0;
};

}  // namespace vel

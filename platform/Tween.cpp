// Easings, the tween pool and the kinetic throw. Tweens are sampled at frames on the runtime clock.
#include "platform/Tween.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "platform/RuntimeImpl.h"
#include "platform/SlotHandle.h"

namespace vel {

// Turns progress into the eased fraction of the way from start to target. Progress outside 0 to 1
// is clamped, and each curve gives 0 at the start and 1 at the end, up to rounding.
double ease(Ease e, double p, double s) {
    p = std::clamp(p, 0.0, 1.0);
    switch (e) {
    case Ease::Linear: return p;
    case Ease::QuadOut: return 1 - (1 - p) * (1 - p);
    case Ease::StrongOut: {
        double q = 1 - p;
        return 1 - q * q * q * q * q;
    }
    case Ease::BackOut: {
        double q = p - 1;
        // Passes 1 before settling back: with the default s of 1.70158 the peak is about 1.1 near
        // p = 0.58, so a move of 300 goes about 30 too far on its way.
        return q * q * ((s + 1) * q + s) + 1;
    }
    case Ease::BounceOut: {
        // k is 2.75 squared, so the first parabola reaches 1 exactly at p = 1 / 2.75. The three
        // later ones dip to 0.75, 0.9375 and 0.984375 and return to 1 at their ends.
        constexpr double k = 7.5625;
        if (p < 1 / 2.75) return k * p * p;
        if (p < 2 / 2.75) {
            double q = p - 1.5 / 2.75;
            return k * q * q + 0.75;
        }
        if (p < 2.5 / 2.75) {
            double q = p - 2.25 / 2.75;
            return k * q * q + 0.9375;
        }
        double q = p - 2.625 / 2.75;
        return k * q * q + 0.984375;
    }
    }
    return p;
}

namespace {

// The tweenable scalar properties, property i on bit 1 << i: the name a throw takes, the member of
// TweenProps that targets it, and the element's field it moves (width and height have none: they
// are read and set through the element, which scales).
struct TweenableProperty {
    const char* name;
    std::optional<Target> TweenProps::*target;
    double DisplayObject::*field;
    // read and write are called only when field is null, so a row without a field must supply
    // both.
    double (*read)(const DisplayObject&);
    void (*write)(DisplayObject&, double);
};
// A row's index is also its index in a record's from, to and goal arrays and its bit in the masks,
// so rows can't be reordered on their own.
const TweenableProperty kTweenable[kScalarProps] = {
    {"x", &TweenProps::x, &DisplayObject::x, nullptr, nullptr},
    {"y", &TweenProps::y, &DisplayObject::y, nullptr, nullptr},
    {"scaleX", &TweenProps::scaleX, &DisplayObject::scaleX, nullptr, nullptr},
    {"scaleY", &TweenProps::scaleY, &DisplayObject::scaleY, nullptr, nullptr},
    {"rotation", &TweenProps::rotation, &DisplayObject::rotation, nullptr, nullptr},
    {"alpha", &TweenProps::alpha, &DisplayObject::alpha, nullptr, nullptr},
    {"width", &TweenProps::width, nullptr, [](const DisplayObject& d) { return d.width(); },
     [](DisplayObject& d, double v) { d.setWidth(v); }},
    {"height", &TweenProps::height, nullptr, [](const DisplayObject& d) { return d.height(); },
     [](DisplayObject& d, double v) { d.setHeight(v); }},
};
// Stops the build if a constant leaves its bit. It checks the constants only; the order of the
// rows above has to be kept by hand.
static_assert(kPropX == 1 << 0 && kPropY == 1 << 1 && kPropScaleX == 1 << 2 && kPropScaleY == 1 << 3 &&
              kPropRotation == 1 << 4 && kPropAlpha == 1 << 5 && kPropWidth == 1 << 6 && kPropHeight == 1 << 7);

}  // namespace

// Accepts exactly one scalar bit: 0x10 gives 4, while 0, two bits such as 0x30, or a bit past the
// table give -1. readProp then returns 0 and writeProp does nothing.
int propIndex(uint16_t bit) {
    if (bit == 0 || (bit & (bit - 1)) != 0 || bit >= (1u << kScalarProps)) return -1;
    return std::countr_zero(bit);
}

namespace {

double readIndex(const DisplayObject& d, int i) {
    const TweenableProperty& p = kTweenable[i];
    return p.field ? d.*p.field : p.read(d);
}

void writeIndex(DisplayObject& d, int i, double v) {
    const TweenableProperty& p = kTweenable[i];
    if (p.field)
        d.*p.field = v;
    else
        p.write(d, v);
}

}  // namespace

double readProp(const DisplayObject& d, uint16_t bit) {
    const int i = propIndex(bit);
    return i < 0 ? 0 : readIndex(d, i);
}

void writeProp(DisplayObject& d, uint16_t bit, double v) {
    const int i = propIndex(bit);
    if (i >= 0) writeIndex(d, i, v);
}

namespace {

// A fresh live record for a tween or throw of target, in a reused slot whose generation it keeps.
uint32_t allocTween(Runtime::Impl& impl, DisplayObject& target) {
    const uint32_t slot = slot_handle::take(impl.tweens, impl.freeTweens);
    TweenRec& t = impl.tweens[slot];
    // Clearing the record would also reset its generation, and a handle kept from an earlier tween
    // in this slot could then match the new one.
    const uint32_t gen = t.gen;
    t = TweenRec{};
    t.gen = gen;
    t.live = true;
    // The record doesn't own the element, and a live tween follows this pointer unchecked, so the
    // tween must be killed before the element is destroyed.
    t.target = &target;
    return slot;
}

uint64_t handleOf(uint32_t slot, uint32_t gen) { return slot_handle::encode(slot, gen); }

// The live test is needed besides the generation: a finished tween keeps its generation until
// updateTweens recycles the slot, and its handle must already fail in between.
bool decodeHandle(const Runtime::Impl& impl, TweenHandle h, uint32_t& slot) {
    uint32_t gen = 0;
    if (!slot_handle::decode(h.id(), slot, gen)) return false;
    return slot < impl.tweens.size() && impl.tweens[slot].gen == gen && impl.tweens[slot].live;
}

// v may lie above 1 with BackOut, in which case the channels briefly run past the target colour.
void setTintChannels(ColorTransform& c, const ColorTransform& a, const ColorTransform& b, double v) {
    c.rMul = a.rMul + (b.rMul - a.rMul) * v;
    c.gMul = a.gMul + (b.gMul - a.gMul) * v;
    c.bMul = a.bMul + (b.bMul - a.bMul) * v;
    c.rOff = a.rOff + (b.rOff - a.rOff) * v;
    c.gOff = a.gOff + (b.gOff - a.gOff) * v;
    c.bOff = a.bOff + (b.bOff - a.bOff) * v;
}

uint16_t throwBit(const std::string& p) {
    for (int i = 0; i < kScalarProps; ++i)
        if (p == kTweenable[i].name) return uint16_t(1u << i);
    return 0;
}

}  // namespace

TweenHandle Runtime::Impl::startTween(DisplayObject& target, double seconds, const TweenProps& props,
                                      TweenOptions options) {
    const uint32_t slot = allocTween(*this, target);
    TweenRec& t = tweens[slot];
    const uint32_t gen = t.gen;  // the handle's, even if the tween ends before this returns
    for (int i = 0; i < kScalarProps; ++i) {
        const std::optional<Target>& wanted = props.*kTweenable[i].target;
        if (!wanted) continue;
        uint16_t bit = uint16_t(1u << i);
        t.mask |= bit;
        if (wanted->relative) t.relMask |= bit;
        t.to[i] = wanted->value;
    }
    if (props.tint || props.removeTint) {
        t.mask |= kPropTint;
        // The default transform serves removeTint. A tint zeroes the multipliers and puts the
        // colour in the offsets, so 0xFF8000 becomes 0, 0, 0, 255, 128, 0. When both are given,
        // the tint wins.
        t.tintTo = ColorTransform{};
        if (props.tint) {
            Rgb c = *props.tint;
            t.tintTo = {0, 0, 0, double((c >> 16) & 0xff), double((c >> 8) & 0xff), double(c & 0xff)};
        }
    }
    // Seconds become milliseconds. A negative, infinite or NaN duration counts as 0, and such a
    // tween jumps to its end at the first update that reaches its start.
    t.duration = std::isfinite(seconds) ? std::max(0.0, seconds) * 1000 : 0;
    double delay = std::isfinite(options.delay) ? std::max(0.0, options.delay) * 1000 : 0;
    t.startAt = tweenNow() + delay;
    t.ease = options.ease;
    t.overshoot = options.overshoot;
    t.repeat = options.repeat < 0 ? -1 : options.repeat;
    t.yoyo = options.yoyo;
    t.onComplete = std::move(options.onComplete);
    RuntimeAccess::tweenSlots(target).push_back(slot);
    activeTweens.push_back(slot);
    // Without a delay the start values are read now and older tweens lose the property now. A
    // delayed tween does neither until updateTweens reaches startAt, so until then the older ones
    // keep running.
    if (delay == 0) beginTween(slot);
    return TweenHandle(handleOf(slot, gen));
}

TweenHandle Runtime::Impl::startThrow(DisplayObject& target, const std::string& property, ThrowOptions o) {
    uint16_t bit = throwBit(property);
    if (!bit) return TweenHandle();
    const uint32_t slot = allocTween(*this, target);
    TweenRec& t = tweens[slot];
    const uint32_t gen = t.gen;  // the handle's, even if the tween ends before this returns
    t.isThrow = true;
    t.mask = bit;
    t.startAt = tweenNow();
    t.ease = Ease::StrongOut;
    // Both callbacks are moved out before the options themselves are, since updateTweens calls
    // only the record's own onUpdate and onComplete.
    t.onComplete = std::move(o.onComplete);
    t.onUpdate = std::move(o.onUpdate);
    t.throwOpts = std::move(o);
    RuntimeAccess::tweenSlots(target).push_back(slot);
    activeTweens.push_back(slot);
    beginTween(slot);
    return TweenHandle(handleOf(slot, gen));
}

namespace {

// The reference throw: x(t) = x0 + c1*rho + c2*rho^2 over D seconds.
void planThrow(TweenRec& t, double x0) {
    const ThrowOptions& o = t.throwOpts;
    double lo = std::min(o.min, o.max), hi = std::max(o.min, o.max);
    double dmin = std::max(0.0, std::min(o.minDuration, o.maxDuration));
    double dmax = std::max(o.minDuration, o.maxDuration);
    double v = std::isfinite(o.velocity) ? o.velocity : 0;
    double r = o.resistance > 0 ? o.resistance : 1;
    constexpr double c = 0.05;
    // Scales the travel so that the first twentieth of the throw covers velocity times that time.
    // R is about 0.2262: a velocity of 1000 with resistance 1000 lasts 1 second and travels about
    // 221.
    const double R = ease(Ease::StrongOut, c);
    t.x0 = x0;
    double D;
    // A start outside the limits ignores the velocity and goes to the nearer limit, in a tenth of
    // the way from the shortest to the longest duration: 0.475 seconds with the defaults.
    if (x0 < lo || x0 > hi) {
        double L = x0 < lo ? lo : hi;
        D = dmin + 0.1 * (dmax - dmin);
        t.c1 = L - x0;
        t.c2 = 0;
        t.throwEnd = L;
    } else {
        double d = std::clamp(std::fabs(v) / r, dmin, dmax);
        double travel = v * d * c / R;
        double end = x0 + travel;
        if (end > hi || end < lo) {
            double L = end > hi ? hi : lo;
            double dL = v != 0 ? std::fabs((L - x0) * R / (v * c)) : 0;
            // dL is how long a throw just reaching the limit would last. From 0 at velocity 1000
            // and resistance 1000, with a limit of 100, dL is 0.452 and D is 0.652 with the
            // default overshoot. c1 is then about 144.2 and c2 about -44.2, which add up to 100 at
            // rho = 1.
            D = std::clamp(std::min(d, dL + std::max(0.0, o.overshoot)), dmin, dmax);
            t.c1 = v * D * c / R;
            t.c2 = (L - x0) - t.c1;
            t.throwEnd = L;
        } else {
            D = d;
            t.c1 = travel;
            t.c2 = 0;
            t.throwEnd = std::clamp(end, lo, hi);
        }
    }
    t.duration = D * 1000;
}

}  // namespace

void Runtime::Impl::beginTween(uint32_t slot) {
    TweenRec& t = tweens[slot];
    t.started = true;
    DisplayObject& d = *t.target;
    for (int i = 0; i < kScalarProps; ++i) {
        uint16_t bit = uint16_t(1u << i);
        if (!(t.mask & bit)) continue;
        t.from[i] = readIndex(d, i);
        // A relative target gets its base here: x at 100 with by(300) gives a goal of 400.
        t.goal[i] = (t.relMask & bit) ? t.from[i] + t.to[i] : t.to[i];
    }
    if (t.mask & kPropTint) t.tintFrom = d.tint;
    // Works because a throw's mask holds a single scalar bit; with any other mask propIndex would
    // give -1.
    if (t.isThrow) planThrow(t, t.from[propIndex(t.mask)]);
    // The newest tween wins its properties: older running tweens of the element lose their hold,
    // and one left with nothing to animate ends without its callback.
    auto& slots = RuntimeAccess::tweenSlots(d);
    for (size_t k = 0; k < slots.size();) {
        uint32_t other = slots[k];
        TweenRec& o = tweens[other];
        // A tween still waiting out its delay is passed over, and takes the property itself when
        // it begins.
        if (other == slot || !o.started || !(o.mask & t.mask)) {
            ++k;
            continue;
        }
        // Only the shared properties are taken: an older tween of x and y that meets a new one of
        // x goes on moving y.
        o.mask &= uint16_t(~t.mask);
        if (o.mask == 0) {
            o.live = false;
            ++deadInActive;
            o.onComplete = nullptr;
            o.onUpdate = nullptr;
            slots.erase(slots.begin() + std::ptrdiff_t(k));
            continue;
        }
        ++k;
    }
}

// Ends a tween without calling its callbacks; a second call does nothing. The slot stays in
// activeTweens and isn't freed here, because updateTweens may be walking that list. deadInActive
// tells it to clean up afterwards.
void Runtime::Impl::killTween(uint32_t slot) {
    if (slot >= tweens.size()) return;
    TweenRec& t = tweens[slot];
    if (!t.live) return;
    t.live = false;
    ++deadInActive;
    auto& slots = RuntimeAccess::tweenSlots(*t.target);
    for (size_t k = 0; k < slots.size(); ++k)
        if (slots[k] == slot) {
            slots.erase(slots.begin() + std::ptrdiff_t(k));
            break;
        }
    // Callbacks may hold the last reference to something that owns the target; drop them later,
    // when the slot is recycled.
}

void Runtime::Impl::applyTween(TweenRec& t, double elapsed, bool final) {
    DisplayObject& d = *t.target;
    if (t.isThrow) {
        double rho = final ? 1 : ease(Ease::StrongOut, t.duration > 0 ? elapsed / t.duration : 1);
        double v = final ? t.throwEnd : t.x0 + t.c1 * rho + t.c2 * rho * rho;  // ends exactly on its target
        writeProp(d, t.mask, v);
        return;
    }
    double e;
    if (final) {
        // Ends on the target, or back on the start after an even number of cycles with yoyo.
        bool back = t.yoyo && t.repeat > 0 && (t.repeat % 2 == 1);
        // One repeat with yoyo goes there and back and ends on the start values; two repeats end
        // on the goal.
        e = back ? 0 : 1;
    } else {
        // Never 0 here: updateTweens passes final for every zero-length tween. With a duration of
        // 500, an elapsed time of 700 is 200 into cycle 1, which yoyo mirrors to 300, so p is 0.6.
        double d0 = t.duration;
        double cycle = std::floor(elapsed / d0);
        double tt = elapsed - cycle * d0;
        if (t.yoyo && std::fmod(cycle, 2.0) == 1.0) tt = d0 - tt;
        e = ease(t.ease, tt / d0, t.overshoot);
    }
    uint16_t m = t.mask;
    for (int i = 0; i < kScalarProps; ++i) {
        uint16_t bit = uint16_t(1u << i);
        if (!(m & bit)) continue;
        // The last sample writes goal or from itself, since adding the difference back to from
        // could miss it by rounding.
        writeIndex(d, i, final ? (e == 1 ? t.goal[i] : t.from[i]) : t.from[i] + (t.goal[i] - t.from[i]) * e);
    }
    if (m & kPropTint) {
        if (final)
            d.tint = e == 1 ? t.tintTo : t.tintFrom;
        else
            setTintChannels(d.tint, t.tintFrom, t.tintTo, e);
    }
}

void Runtime::Impl::updateTweens() {
    updatingTweens = true;
    // Tweens started by callbacks during this pass are appended and sampled in the same pass.
    for (size_t i = 0; i < activeTweens.size(); ++i) {
        uint32_t slot = activeTweens[i];
        TweenRec* t = &tweens[slot];
        if (!t->live) continue;
        double elapsed = now - t->startAt;
        if (elapsed < 0) continue;
        if (!t->started) {
            beginTween(slot);
            t = &tweens[slot];
            if (!t->live) continue;
        }
        // The first play counts too: 500 ms with two repeats ends after 1500 ms.
        double total = t->repeat < 0 ? std::numeric_limits<double>::infinity() : t->duration * (t->repeat + 1);
        bool done = elapsed >= total;
        if (t->duration <= 0 && t->repeat < 0) {
            // A zero-length forever tween just holds its target.
            applyTween(*t, 0, true);
            continue;
        }
        applyTween(*t, elapsed, done);
        if (t->onUpdate) {
            // The callback runs from a local, so it survives the pool growing under it. It goes
            // back only if the same tween still lives and has no new callback.
            auto keep = std::move(t->onUpdate);
            t->onUpdate = nullptr;
            uint32_t gen = t->gen;
            keep();
            t = &tweens[slot];  // the pool may have grown
            if (t->gen == gen && t->live && !t->onUpdate) t->onUpdate = std::move(keep);
            if (!t->live) continue;
        }
        if (!done) continue;
        // Complete: free the hold first, so the callback may start a new tween on the property.
        auto cb = std::move(t->onComplete);
        t->onComplete = nullptr;
        double endAt = t->startAt + total;
        killTween(slot);
        if (cb) {
            double saved = tweenClock;
            // The callback sees the tween's exact end on this clock instead of the frame's time: a
            // tween due at 500 but sampled at 510 sets it to 500.
            tweenClock = endAt;
            cb();
            tweenClock = saved;
        }
    }
    updatingTweens = false;
    // Compact the active list and recycle dead slots.
    if (deadInActive) {
        // Live slots move down in place and keep their order, so tweens are still sampled in the
        // order they were started.
        size_t w = 0;
        for (size_t i = 0; i < activeTweens.size(); ++i) {
            uint32_t s = activeTweens[i];
            if (tweens[s].live) {
                activeTweens[w++] = s;
            } else {
                TweenRec& t = tweens[s];
                // From here on old handles to the slot fail by generation, and only now may the
                // slot be taken again.
                ++t.gen;
                t.target = nullptr;
                t.onComplete = nullptr;
                t.onUpdate = nullptr;
                freeTweens.push_back(s);
            }
        }
        activeTweens.resize(w);
        deadInActive = 0;
    }
}

// True for a tween still waiting out its delay as well, since a record is live from its creation.
bool Runtime::tweenRunning(TweenHandle h) const {
    uint32_t slot;
    return decodeHandle(*impl_, h, slot);
}

void Runtime::killTween(TweenHandle h) {
    uint32_t slot;
    if (decodeHandle(*impl_, h, slot)) impl_->killTween(slot);
}

}  // namespace vel

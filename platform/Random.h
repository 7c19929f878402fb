// Uniform random values in [0, 1) for the game. The rules' source decides outcomes; a separate
// decorative source feeds effects so they never shift the rules' sequence.
#pragma once
#include <cstdint>
#include <deque>
#include <pcg_random.hpp>

namespace vel {

// One draw of a uniform value in [0, 1).
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual double next() = 0;
};

// Top 53 bits of a 64-bit draw times 2^-53: exact, unbiased, and the same on every standard library
// (the standard distributions differ between libc++ and libstdc++).
inline double unitFromBits(uint64_t bits) { return double(bits >> 11) * 0x1.0p-53; }

// pcg64 (O'Neill's PCG, XSL-RR 128/64), seeded explicitly; the same seed gives the same sequence
// natively and in the browser.
class PcgSource final : public RandomSource {
public:
    explicit PcgSource(uint64_t seed, uint64_t stream = 0x5eed) : rng_(seed, stream) {}
    double next() override { return unitFromBits(rng_()); }
    uint64_t nextBits() { return rng_(); }
    void advance(uint64_t n) { rng_.advance(n); }
    // A copy of the generator, for loops that keep it in a local variable (tools/par).
    pcg64 generator() const { return rng_; }

private:
    pcg64 rng_;
};

// A source that first returns queued values, in order, then falls back to its generator.
// Tests and scripts use it to make a spin land where they want (or an effect's particle fly where
// they want).
class QueuedSource final : public RandomSource {
public:
    explicit QueuedSource(uint64_t seed, uint64_t stream = 0x5eed) : fallback_(seed, stream) {}
    void queue(double r) { queued_.push_back(r); }
    void clear() { queued_.clear(); }
    size_t pending() const { return queued_.size(); }
    double next() override {
        if (queued_.empty()) return fallback_.next();
        double r = queued_.front();
        queued_.pop_front();
        return r;
    }

private:
    std::deque<double> queued_;
    PcgSource fallback_;
};

}  // namespace vel

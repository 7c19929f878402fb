// One-shot and repeating timers on the runtime's clock. A Timer is owned by whoever created it
// (usually a screen, as a member); destroying it drops its pending firings, so a screen that is
// gone never receives them.
#pragma once
#include <cstdint>
#include <functional>

namespace vel {

class Runtime;

class Timer {
public:
    // delayMs between firings; repeatCount 0 = forever, n = ends after the n-th firing.
    Timer(Runtime& rt, double delayMs, int repeatCount = 0);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    std::function<void()> onTimer;     // each firing
    std::function<void()> onComplete;  // right after the last firing of a counted timer

    void start();  // from now: fires at now + k * delay; starting a running timer changes nothing
    void stop();   // drops pending firings; keeps the count
    void reset();  // stop and zero the count
    bool running() const { return running_; }
    int currentCount() const { return count_; }
    double delay() const { return delayMs_; }
    void setDelay(double ms) { delayMs_ = ms; }
    int repeatCount() const { return repeat_; }
    void setRepeatCount(int n) { repeat_ = n; }

private:
    friend class Runtime;
    Runtime* rt_;
    double delayMs_;
    int repeat_;
    int count_ = 0;
    bool running_ = false;
    double startedAt_ = 0;
    int firedSinceStart_ = 0;
    uint64_t scheduleId_ = 0;
    void scheduleNext();
    static void fireNow(Timer& t);
};

}  // namespace vel

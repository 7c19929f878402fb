// A one-line progress report for long runs of the tools and benchmarks: done, rate and time left,
// redrawn in place on a terminal at most a few times a second. When stderr is not a terminal
// (piped, redirected, under a test) it prints nothing at all.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vel::tools {

class Progress {
public:
    // `what` names the run ("spins", "players"); `total` is the count that ends it.
    Progress(std::string what, uint64_t total, bool enabled = ::isatty(2) == 1)
        : what_(std::move(what)), total_(total), enabled_(enabled) {}
    ~Progress() { finish(); }

    // Reports `done` of the total when the last report is older than the interval. Call it from one
    // thread only.
    void update(uint64_t done) {
        if (!enabled_) return;
        const auto now = Clock::now();
        if (now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0 ? double(done) / seconds : 0;
        const double left = rate > 0 && total_ > done ? double(total_ - done) / rate : 0;
        std::fprintf(stderr, "\r\033[K  %s of %s %s (%.0f %%), %s/s, %s left", scaled(double(done)).c_str(),
                     scaled(double(total_)).c_str(), what_.c_str(),
                     total_ ? 100.0 * double(done) / double(total_) : 100.0, scaled(rate).c_str(),
                     duration(left).c_str());
        std::fflush(stderr);
        shown_ = true;
    }
    // Clears the line (also done by the destructor).
    void finish() {
        if (shown_) std::fputs("\r\033[K", stderr);
        shown_ = false;
    }

    static std::string scaled(double v) {
        char b[32];
        if (v >= 1e9)
            std::snprintf(b, sizeof b, "%.2f G", v / 1e9);
        else if (v >= 1e6)
            std::snprintf(b, sizeof b, "%.1f M", v / 1e6);
        else if (v >= 1e4)
            std::snprintf(b, sizeof b, "%.0f k", v / 1e3);
        else
            std::snprintf(b, sizeof b, "%.0f", v);
        return b;
    }
    static std::string duration(double s) {
        char b[32];
        if (s >= 3600)
            std::snprintf(b, sizeof b, "%d h %02d min", int(s / 3600), int(s / 60) % 60);
        else if (s >= 60)
            std::snprintf(b, sizeof b, "%d min %02d s", int(s / 60), int(s) % 60);
        else
            std::snprintf(b, sizeof b, "%.0f s", s);
        return b;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::string what_;
    uint64_t total_;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_ = start_;
};

}  // namespace vel::tools

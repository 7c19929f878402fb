// Request counts and latency by route, rendered in the Prometheus text format.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "Store.h"

namespace velmora::server {

// The values index Metrics::routes_, and render casts 0 to routeCount - 1 back to them, so they
// must stay contiguous from 0 and routeCount must grow with a new one.
enum class Route { scorePost, leaderboard, web, healthz, metrics, other };
constexpr std::size_t routeCount = 6;
const char* routeName(Route route);

class Metrics {
public:
    void record(Route route, int status, double seconds);
    void postRejected(const char* why);  // "rate", "invalid", "forbidden", "implausible", else the store
    void connectionException() { connectionExceptions_.fetch_add(1, std::memory_order_relaxed); }
    void connectionShed() { connectionsShed_.fetch_add(1, std::memory_order_relaxed); }
    std::uint64_t connectionExceptions() const { return connectionExceptions_.load(); }
    std::string render(const StoreHealth& store) const;

    // Upper bounds in seconds, which must ascend because record stops at the first one not below
    // the time. They are also printed as the le labels.
    static constexpr std::array<double, 12> bounds{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                   0.05,   0.1,   0.25,   0.5,   1.0,  2.5};

private:
    struct PerRoute {
        // Indexed by the status code itself, so 404 is slot 404; record ignores codes that do not
        // fit.
        std::array<std::atomic<std::uint64_t>, 600> byStatus{};
        std::array<std::atomic<std::uint64_t>, bounds.size() + 1> buckets{};  // last: +Inf
        std::atomic<std::uint64_t> count{0};
        // Each request is cut to whole microseconds, which keeps the sum an integer.
        std::atomic<std::uint64_t> sumMicros{0};
    };
    std::array<PerRoute, routeCount> routes_;
    std::atomic<std::uint64_t> rateLimited_{0};
    std::atomic<std::uint64_t> invalid_{0};
    std::atomic<std::uint64_t> storeFailed_{0};
    std::atomic<std::uint64_t> forbidden_{0};
    std::atomic<std::uint64_t> implausible_{0};
    std::atomic<std::uint64_t> connectionExceptions_{0};
    std::atomic<std::uint64_t> connectionsShed_{0};
};

}  // namespace velmora::server

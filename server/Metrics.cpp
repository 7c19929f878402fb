/*
 * Counts requests and refused posts in atomic counters and turns them into Prometheus text on
 * demand. Threads raise the counters through record and postRejected without a lock, and render
 * reads them one by one while others may still be counting, so a page is not one exact instant.
 * Figures about the store are not kept here; render takes them from the StoreHealth it is given.
 */
#include "Metrics.h"

#include <cstdio>
#include <cstring>

namespace velmora::server {

// The switch has no default, which lets the compiler warn about an enumerator without a name; the
// last return covers a value outside the enum.
const char* routeName(Route route) {
    switch (route) {
    case Route::scorePost: return "score_post";
    case Route::leaderboard: return "leaderboard";
    case Route::web: return "web";
    case Route::healthz: return "healthz";
    case Route::metrics: return "metrics";
    case Route::other: return "other";
    }
    return "other";
}

// A status outside 0 to 599 would index past the array, so it is not counted by code, but the
// request still counts towards latency. seconds must not be negative, as the sum is unsigned.
void Metrics::record(Route route, int status, double seconds) {
    PerRoute& r = routes_[static_cast<std::size_t>(route)];
    if (status >= 0 && status < 600)
        r.byStatus[static_cast<std::size_t>(status)].fetch_add(1, std::memory_order_relaxed);
    // Finds the first bound not below the time: 0.003 s passes 0.0005, 0.001 and 0.0025 and stops
    // at b = 3, the 0.005 bucket. A time equal to a bound stays in that bucket, as le means less
    // or equal. Above 2.5 s b ends at 12, the extra last slot.
    std::size_t b = 0;
    while (b < bounds.size() && seconds > bounds[b]) ++b;
    r.buckets[b].fetch_add(1, std::memory_order_relaxed);
    r.count.fetch_add(1, std::memory_order_relaxed);
    r.sumMicros.fetch_add(static_cast<std::uint64_t>(seconds * 1e6), std::memory_order_relaxed);
}

// The reason is compared by its text and must not be null. A word that matches none of the four
// counts as a store failure, so a new reason needs its own branch.
void Metrics::postRejected(const char* why) {
    if (std::strcmp(why, "rate") == 0)
        rateLimited_.fetch_add(1, std::memory_order_relaxed);
    else if (std::strcmp(why, "invalid") == 0)
        invalid_.fetch_add(1, std::memory_order_relaxed);
    else if (std::strcmp(why, "forbidden") == 0)
        forbidden_.fetch_add(1, std::memory_order_relaxed);
    else if (std::strcmp(why, "implausible") == 0)
        implausible_.fetch_add(1, std::memory_order_relaxed);
    else
        storeFailed_.fetch_add(1, std::memory_order_relaxed);
}

std::string Metrics::render(const StoreHealth& store) const {
    std::string out;
    char line[256];
    out += "# HELP velmora_http_requests_total HTTP requests answered, by route and status code.\n";
    out += "# TYPE velmora_http_requests_total counter\n";
    for (std::size_t i = 0; i < routeCount; ++i) {
        const char* name = routeName(static_cast<Route>(i));
        // A status from 0 to 99 is counted by record but gets no line here. Codes with no requests
        // are left out to keep the output short.
        for (std::size_t s = 100; s < 600; ++s) {
            std::uint64_t n = routes_[i].byStatus[s].load(std::memory_order_relaxed);
            if (n == 0) continue;
            std::snprintf(line, sizeof line, "velmora_http_requests_total{route=\"%s\",code=\"%zu\"} %llu\n", name, s,
                          static_cast<unsigned long long>(n));
            out += line;
        }
    }
    out += "# HELP velmora_http_request_duration_seconds Time from a request read to its answer written.\n";
    out += "# TYPE velmora_http_request_duration_seconds histogram\n";
    for (std::size_t i = 0; i < routeCount; ++i) {
        const char* name = routeName(static_cast<Route>(i));
        const PerRoute& r = routes_[i];
        // record raises a single bucket per request, while the format wants each le line to
        // include the faster ones: stored counts 2, 3, 0 are printed as 2, 5, 5.
        std::uint64_t cumulative = 0;
        for (std::size_t b = 0; b <= bounds.size(); ++b) {
            cumulative += r.buckets[b].load(std::memory_order_relaxed);
            if (b < bounds.size())
                std::snprintf(line, sizeof line,
                              "velmora_http_request_duration_seconds_bucket{route=\"%s\",le=\"%g\"} %llu\n", name,
                              bounds[b], static_cast<unsigned long long>(cumulative));
            else
                std::snprintf(line, sizeof line,
                              "velmora_http_request_duration_seconds_bucket{route=\"%s\",le=\"+Inf\"} %llu\n", name,
                              static_cast<unsigned long long>(cumulative));
            out += line;
        }
        std::snprintf(line, sizeof line, "velmora_http_request_duration_seconds_sum{route=\"%s\"} %.6f\n", name,
                      static_cast<double>(r.sumMicros.load(std::memory_order_relaxed)) / 1e6);
        out += line;
        std::snprintf(line, sizeof line, "velmora_http_request_duration_seconds_count{route=\"%s\"} %llu\n", name,
                      static_cast<unsigned long long>(r.count.load(std::memory_order_relaxed)));
        out += line;
    }
    // The help text is joined as a string, so only the short sample line has to fit the 256 bytes
    // of line.
    auto counter = [&](const char* name, const char* help, std::uint64_t value) {
        out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " counter\n";
        std::snprintf(line, sizeof line, "%s %llu\n", name, static_cast<unsigned long long>(value));
        out += line;
    };
    counter("velmora_score_posts_rate_limited_total", "Score posts refused by the per-address limit.",
            rateLimited_.load());
    counter("velmora_score_posts_invalid_total", "Score posts refused as malformed.", invalid_.load());
    counter("velmora_score_posts_store_failed_total", "Score posts the store could not make durable.",
            storeFailed_.load());
    counter("velmora_score_posts_forbidden_total", "Score posts refused for a missing or wrong device key.",
            forbidden_.load());
    counter("velmora_score_posts_implausible_total", "Score posts refused as a jump play cannot make.",
            implausible_.load());
    counter("velmora_http_connection_exceptions_total", "Connections ended by an unexpected exception.",
            connectionExceptions_.load());
    counter("velmora_http_connections_shed_total", "Idle or slow connections closed to make room for new ones.",
            connectionsShed_.load());
    counter("velmora_store_batches_total", "Durable transactions (SQLite) or pipelines (Redis) written.",
            store.batches);
    counter("velmora_store_posts_written_total", "Score posts acknowledged as durable.", store.postsWritten);
    counter("velmora_store_syncs_total", "Syncs of the store's log that posts waited for (SQLite, sync=full).",
            store.syncs);
    out += "# HELP velmora_store_up Whether the store answers (1) or not (0).\n# TYPE velmora_store_up gauge\n";
    std::snprintf(line, sizeof line, "velmora_store_up{backend=\"%s\"} %d\n", store.backend.c_str(),
                  store.ready ? 1 : 0);
    out += line;
    // A negative size leaves out the gauge together with its help lines, while 0 is still printed;
    // players below follows the same rule.
    if (store.logBytes >= 0) {
        out +=
            "# HELP velmora_store_log_bytes Size of the store's write-ahead log file.\n"
            "# TYPE velmora_store_log_bytes gauge\n";
        std::snprintf(line, sizeof line, "velmora_store_log_bytes %lld\n", static_cast<long long>(store.logBytes));
        out += line;
    }
    if (store.players >= 0) {
        out += "# HELP velmora_players Players on the board.\n# TYPE velmora_players gauge\n";
        std::snprintf(line, sizeof line, "velmora_players %lld\n", static_cast<long long>(store.players));
        out += line;
    }
    return out;
}

}  // namespace velmora::server

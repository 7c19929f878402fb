// Fills a store with N players ("bench-1" .. "bench-N", random scores and levels) through the
// store's own write path, for the server benchmarks.
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <random>

#include "Store.h"
#include "tools/common/Progress.h"

using namespace velmora::server;

// Parses the options, opens the store and posts one score per player, then prints the rate and the
// failures. Submissions are asynchronous: each callback lowers a shared count of unanswered posts,
// which holds the loop back when full and must reach zero before the store is closed. A store that
// cannot be opened, or any failed post, gives exit code 1.
int main(int argc, char** argv) {
    CLI::App app{"velmora-bench-load: fill a leaderboard store with players"};
    std::string url;
    long players = 1000000;
    app.add_option("--store", url, "sqlite:PATH or redis://HOST:PORT")->required();
    app.add_option("--players", players, "How many players")->check(CLI::Range(1L, 100000000L));
    CLI11_PARSE(app, argc, argv);

    std::unique_ptr<Store> store;
    try {
        store = openStore(url);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    auto begin = std::chrono::steady_clock::now();
    // The fixed seed gives every run the same sequence of scores (0 to 99,999,999) and levels (1
    // to 40).
    std::mt19937_64 rng(42);
    std::mutex m;
    std::condition_variable cv;
    long inFlight = 0;
    std::atomic<long> failed{0};
    constexpr long window = 50000;  // bounded queue: the loader never runs far ahead of the store
    vel::tools::Progress progress("players", static_cast<std::uint64_t>(players));
    for (long i = 1; i <= players; ++i) {
        if (i % 4096 == 0) progress.update(static_cast<std::uint64_t>(i));
        ScorePost post{"bench-" + std::to_string(i), static_cast<std::int64_t>(rng() % 100000000),
                       1 + static_cast<std::int64_t>(rng() % 40)};
        {
            // The lock ends with this block, before submit, so a callback run on this same thread
            // could still take m.
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return inFlight < window; });
            ++inFlight;
        }
        store->submit(std::move(post), [&](bool ok) {
            // Counted before inFlight drops, so the total is complete once the final wait ends.
            if (!ok) ++failed;
            std::lock_guard lock(m);
            --inFlight;
            cv.notify_all();
        });
    }
    {
        std::unique_lock lock(m);
        // The callbacks hold references to this function's locals, so none may be outstanding when
        // it returns.
        cv.wait(lock, [&] { return inFlight == 0; });
    }
    store->close();
    progress.finish();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::cout << "loaded " << players << " players in " << seconds << " s (" << static_cast<long>(players / seconds)
              << " posts/s through the store), " << failed.load() << " failed\n";
    return failed.load() == 0 ? 0 : 1;
}

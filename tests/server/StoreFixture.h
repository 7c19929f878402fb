// Runs a test body on each store backend: SQLite in a scratch file, Redis on a local redis-server.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>
#include <memory>
#include <mutex>

#include "Store.h"
#include "TestSupport.h"

namespace velmora::test {

class StoreTest : public ::testing::TestWithParam<std::string> {
public:
    // Submits every post in order and waits until the store has answered each; returns how many were durable.
    static std::size_t postAll(server::Store& store, const std::vector<server::ScorePost>& posts) {
        std::mutex m;
        std::condition_variable cv;
        std::size_t answered = 0, durable = 0;
        for (const auto& p : posts) {
            store.submit(p, [&](bool ok) {
                std::lock_guard lock(m);
                ++answered;
                if (ok) ++durable;
                cv.notify_all();
            });
        }
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return answered == posts.size(); });
        return durable;
    }

    // health() answers from state the store refreshes in the background (Redis: a few times a
    // second); polls it, at most `limit`, until `wanted` holds, and returns the last answer.
    static server::StoreHealth healthWhen(server::Store& store,
                                          const std::function<bool(const server::StoreHealth&)>& wanted,
                                          std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        auto until = std::chrono::steady_clock::now() + limit;
        server::StoreHealth health = store.health();
        while (!wanted(health) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            health = store.health();
        }
        return health;
    }

protected:
    void SetUp() override {
        scratch_ = std::make_unique<ScratchDir>("store");
        if (GetParam() == "redis") {
            redis_ = std::make_unique<RedisServer>(scratch_->path() / "redis");
        }
        store_ = open();
    }
    void TearDown() override {
        if (store_) store_->close();
        store_.reset();
        redis_.reset();
    }

    // "sqlite", "sqlite-normal" (commits synced at checkpoints only) or "redis".
    std::string url() const {
        if (GetParam() == "redis") return redis_->url();
        std::string url = "sqlite:" + (scratch_->path() / "board.db").string();
        return GetParam() == "sqlite-normal" ? url + "?sync=normal" : url;
    }
    std::unique_ptr<server::Store> open() const {
        server::StoreOptions options;
        options.policy = policy_;
        return server::openStore(url(), options);
    }
    // Closes the store and opens it again under `policy`.
    void reopenWith(const server::PostPolicy& policy) {
        store_->close();
        policy_ = policy;
        store_ = open();
    }
    // Any score, any rise: for tests of ranking over the whole 64-bit range.
    static server::PostPolicy anyRise() { return {INT64_MAX, INT64_MAX}; }

    server::PostPolicy policy_;

    std::unique_ptr<ScratchDir> scratch_;
    std::unique_ptr<RedisServer> redis_;
    std::unique_ptr<server::Store> store_;
};

inline std::string backendName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

}  // namespace velmora::test

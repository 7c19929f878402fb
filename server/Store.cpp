/*
 * Decides whether a score post may change a player's record and turns a store address into a
 * SQLite or Redis backend. openStore hands the post policy to whichever backend it builds, and
 * checkPost applies such a policy to one post without changing any state itself. A malformed
 * address ends in StoreError before a backend is constructed.
 */
#include "Store.h"

#include <algorithm>
#include <atomic>
#include <charconv>

#include "RedisStore.h"
#include "SqliteStore.h"

namespace velmora::server {
namespace {

// The whole text must be digits: "6379x" stops from_chars early, so the end check fails. A number
// such as 70000 is written to port before the range check refuses it, so use port only when this
// returns true.
bool parsePort(std::string_view text, int& port) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    return error == std::errc() && end == text.data() + text.size() && port > 0 && port < 65536;
}

}  // namespace

PostResult::Kind checkPost(const PlayerRecord* current, std::string_view storedKeyHash, std::int64_t lastAcceptedMs,
                           const ScorePost& post, std::int64_t nowMs, const PostPolicy& policy) {
    // The key comes first, so a post with the wrong key is forbidden whatever its score. With no
    // stored hash the post's key is not compared.
    if (!storedKeyHash.empty() && storedKeyHash != post.keyHash) return PostResult::forbidden;
    if (!current) return post.score > policy.firstPostLimit ? PostResult::implausible : PostResult::stored;
    // A post that does not beat the best cannot raise it, so elapsed time does not matter. Below
    // here the rise is positive.
    if (post.score <= current->best) return PostResult::stored;
    // Whole seconds since the last accepted post, at least one; an unknown time allows any rise.
    if (lastAcceptedMs <= 0) return PostResult::stored;
    // Fractions count: 2,500 ms gives 2.5, which at the default policy allows a rise of
    // 937,500,000. The floor of one also covers a clock that went backwards.
    double seconds = std::max(1.0, static_cast<double>(nowMs - lastAcceptedMs) / 1000.0);
    // Converted before subtracting, so two distant 64-bit scores cannot overflow.
    double rise = static_cast<double>(post.score) - static_cast<double>(current->best);
    return rise > seconds * static_cast<double>(policy.maxGainPerSecond) ? PostResult::implausible : PostResult::stored;
}

std::uint64_t newTopSource() {
    // Starts at 1 because source 0 means "do not reuse"; the atomic step gives concurrent callers
    // different numbers.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
}

std::unique_ptr<Store> openStore(const std::string& url, const StoreOptions& options) {
    std::string_view text(url);
    if (text.rfind("sqlite:", 0) == 0) {
        std::string_view path = text.substr(7);
        auto sync = SqliteStore::Sync::full;
        // "sqlite:a.db?sync=normal" gives the path a.db and normal sync. Any other question mark
        // stays part of the path.
        if (auto q = path.rfind("?sync="); q != std::string_view::npos) {
            std::string_view mode = path.substr(q + 6);
            if (mode == "normal")
                sync = SqliteStore::Sync::normal;
            else if (mode != "full")
                throw StoreError("sqlite sync must be full or normal: sqlite:PATH?sync=normal");
            path = path.substr(0, q);
        }
        if (path.empty()) throw StoreError("sqlite store needs a path: sqlite:PATH");
        return std::make_unique<SqliteStore>(std::string(path), sync, options.sqliteLogLimit, options.onRefused,
                                             options.policy);
    }
    if (text.rfind("redis://", 0) == 0) {
        std::string_view rest = text.substr(8);
        int db = 0;
        if (auto slash = rest.find('/'); slash != std::string_view::npos) {
            std::string_view dbText = rest.substr(slash + 1);
            rest = rest.substr(0, slash);
            if (!dbText.empty()) {
                auto [end, error] = std::from_chars(dbText.data(), dbText.data() + dbText.size(), db);
                if (error != std::errc() || end != dbText.data() + dbText.size() || db < 0)
                    throw StoreError("redis database must be a number: redis://HOST:PORT/DB");
            }
        }
        if (rest.find('@') != std::string_view::npos)
            throw StoreError("credentials in the store address are not supported");
        int port = 6379;
        std::string host(rest);
        // Without a colon the port stays 6379. ":6380" leaves the host empty, which is refused
        // below.
        if (auto colon = rest.rfind(':'); colon != std::string_view::npos) {
            host = std::string(rest.substr(0, colon));
            if (!parsePort(rest.substr(colon + 1), port)) throw StoreError("bad redis port in " + url);
        }
        if (host.empty()) throw StoreError("redis store needs a host: redis://HOST:PORT");
        return std::make_unique<RedisStore>(host, port, db, options.policy);
    }
    throw StoreError("store must be sqlite:PATH or redis://HOST:PORT");
}

}  // namespace velmora::server

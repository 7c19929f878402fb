// The leaderboard store: one interface, a SQLite backend for one server and a Redis backend for
// several servers sharing one board.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ScorePost.h"

namespace boost::asio {
class io_context;
}

namespace velmora::server {

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PlayerRecord {
    std::int64_t best = 0;      // best score ever posted
    std::uint64_t bestSeq = 0;  // order in which that best was reached; earlier ranks higher on ties
    std::int64_t level = 1;     // level of the latest post
    std::int64_t latest = 0;    // score of the latest post
};

// What one post does to a player: latest score and level always follow the post; the best score
// (with a fresh sequence number) only when the post beats it. A first post sets everything.
PlayerRecord applyPost(const PlayerRecord* current, const ScorePost& post, std::uint64_t nextSeq, bool* usedSeq);

// How fast a best may rise: by at most what the highest bet at the highest pay makes per second
// since the device's last accepted post (50,000 x 7,500 credits, the game's largest bet and pay
// multiple), and a player's first post at most what an hour of that makes.
struct PostPolicy {
    std::int64_t maxGainPerSecond = 50'000LL * 7'500;
    std::int64_t firstPostLimit = 50'000LL * 7'500 * 3'600;
};

// What became of a post. Built from a bool (durable or not), and read as one (stored or not).
struct PostResult {
    enum Kind { stored, failed, forbidden, implausible };
    Kind kind = failed;
    PostResult(bool durable) : kind(durable ? stored : failed) {}  // NOLINT: a store answers with a bool
    PostResult(Kind k) : kind(k) {}                                // NOLINT
    operator bool() const { return kind == stored; }               // NOLINT
};

// Whether a post may change its player's record: the record (null for a new player), the key hash
// stored for the device (empty: none yet), when its last post was accepted (ms since the epoch, 0:
// unknown) and now. A device with a key is changed only by posts with the same key; a best rises
// no faster than the policy allows. `stored` when the post may be written.
PostResult::Kind checkPost(const PlayerRecord* current, std::string_view storedKeyHash, std::int64_t lastAcceptedMs,
                           const ScorePost& post, std::int64_t nowMs, const PostPolicy& policy);

struct BoardEntry {
    std::int64_t rank = 0;  // 1-based
    std::string deviceId;
    std::int64_t best = 0;
    std::int64_t level = 1;
};

// One state of a store's top list: a page may reuse a top list it rendered while the store still
// gives the same stamp. Versions only grow within a source; source 0 means "do not reuse".
struct TopStamp {
    std::uint64_t source = 0;
    std::uint64_t version = 0;
    std::size_t size = 0;  // players asked for
    bool operator==(const TopStamp&) const = default;
};
// A fresh source for TopStamp, unique in the process.
std::uint64_t newTopSource();

struct BoardView {
    std::vector<BoardEntry> top;             // empty when `topOmitted`
    std::optional<std::int64_t> playerRank;  // absent: the player has not posted yet
    std::vector<BoardEntry> around;          // the player and neighbours, when outside `top`
    std::int64_t players = 0;
    TopStamp topStamp;        // the state `top` comes from
    bool topOmitted = false;  // the caller's list of `known` (see Store::boardFor) is still current
};

struct StoreHealth {
    std::string backend;
    bool ready = false;
    std::string state;  // "ok" or a short reason
    std::int64_t players = -1;
    std::uint64_t batches = 0;       // durable transactions or pipelines written
    std::uint64_t postsWritten = 0;  // posts acknowledged as durable
    std::uint64_t syncs = 0;         // syncs of the store's log made for posts (SQLite at sync=full)
    std::int64_t logBytes = -1;      // size of the store's write-ahead log, when it has one here
};

// Reads boards without blocking the thread that asks; see Store::boardReader.
class BoardReader {
public:
    // Called once, on a thread of the event loop: the board, or nothing when the store failed (logged).
    using Done = std::function<void(std::optional<BoardView>)>;
    virtual ~BoardReader() = default;
    virtual void read(std::string_view deviceId, std::size_t top, std::size_t around, const TopStamp& known,
                      Done done) = 0;
};

class Store {
public:
    // Called once per post, from a store thread: stored once the post is durable, failed if it could
    // not be stored, forbidden or implausible when checkPost refused it (nothing changed).
    using Done = std::function<void(PostResult)>;

    virtual ~Store() = default;
    virtual void submit(ScorePost post, Done done) = 0;
    // Top `top` players, the player's rank and, when outside the top, `around` neighbours each side.
    virtual BoardView board(std::string_view deviceId, std::size_t top, std::size_t around) = 0;
    // The same, but leaves `top` out when `known` stamps the current top list (a page then reuses its copy).
    virtual BoardView boardFor(std::string_view deviceId, std::size_t top, std::size_t around, const TopStamp& known) {
        (void)known;
        return board(deviceId, top, around);
    }
    // For a store whose reads wait on the network: a reader of boards on the caller's event loop, so
    // no request thread waits (null: board() answers without waiting).
    virtual std::unique_ptr<BoardReader> boardReader(boost::asio::io_context& io, std::size_t connections) {
        (void)io;
        (void)connections;
        return nullptr;
    }
    virtual std::optional<PlayerRecord> player(std::string_view deviceId) = 0;
    // Never waits on the network or the disk: answers from state the store keeps up to date itself.
    virtual StoreHealth health() = 0;
    // Stops taking posts, writes and acknowledges every post already taken, then returns.
    virtual void close() = 0;
};

struct StoreOptions {
    std::uint64_t sqliteLogLimit = 64ull << 20;  // bytes; see SqliteStore
    PostPolicy policy;
    // SQLite: told when the file fails the integrity check that runs after it is opened (see SqliteStore).
    std::function<void(const std::string& refusal)> onRefused;
};

// "sqlite:PATH" or "redis://HOST:PORT[/DB]". Throws StoreError when the store cannot be opened.
std::unique_ptr<Store> openStore(const std::string& url, const StoreOptions& options = {});

}  // namespace velmora::server

// The shared backend: the board as one Redis sorted set whose members sort by (best score
// descending, order reached ascending), a hash per player for best and latest score, and one
// hash of levels (so a page reads the levels of a whole list in one command).
// Several servers on one Redis therefore see the same ranks. Posts go through one writer
// thread that stores every queued post with a few pipelined script calls, each carrying a group of
// posts; pages use connections on the server's event loop (boardReader), other reads a small pool.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "PostQueue.h"
#include "Log.h"
#include "Store.h"

struct redisContext;

namespace velmora::server {

class RedisConnection;

class RedisStore final : public Store {
public:
    RedisStore(std::string host, int port, int db, PostPolicy policy = {});
    ~RedisStore() override;

    void submit(ScorePost post, Done done) override;
    BoardView board(std::string_view deviceId, std::size_t top, std::size_t around) override;
    // Pages on the server's event loop, each connection pipelining many pages' commands.
    std::unique_ptr<BoardReader> boardReader(boost::asio::io_context& io, std::size_t connections) override;
    std::optional<PlayerRecord> player(std::string_view deviceId) override;
    StoreHealth health() override;
    void close() override;

    // Member text of the sorted set, exposed for tests of the ordering.
    static std::string encodeBest(std::int64_t best);
    static std::int64_t decodeBest(std::string_view member);

private:
    using Pending = PostQueue::Pending;

    std::unique_ptr<RedisConnection> connect();
    std::unique_ptr<RedisConnection> takeReader();
    void giveBackReader(std::unique_ptr<RedisConnection> connection);
    void writerLoop();
    void writeBatch(std::deque<Pending>& batch);
    std::vector<BoardEntry> readTop(RedisConnection& c, std::size_t top);
    StoreHealth probe();
    void healthLoop();

    std::string host_;
    int port_;
    int db_;
    PostPolicy policy_;
    RepeatedLog errors_;    // failed posts and reads, which repeat with every batch while Redis is away
    std::string boardSha_;  // of the page script, the same on every connection

    std::mutex poolMutex_;
    std::vector<std::unique_ptr<RedisConnection>> readers_;

    PostQueue queue_;
    std::thread writer_;
    std::unique_ptr<RedisConnection> writerConnection_;

    // The top list as last read, with the version of the top that Redis had then. Posts that touch
    // the top bump the version, so a page re-reads the list only after it changed.
    std::mutex topMutex_;
    std::string topVersion_;
    std::vector<BoardEntry> topCache_;

    // Health as last probed by its own thread; health() only reads it.
    static constexpr std::chrono::milliseconds probeInterval{200};
    static constexpr std::chrono::milliseconds probePatience{1000};  // a probe this late: Redis is down
    std::mutex healthMutex_;
    std::condition_variable healthWake_;
    bool healthStop_ = false;
    bool probing_ = false;
    std::chrono::steady_clock::time_point probeStarted_;
    StoreHealth lastHealth_;
    std::thread healthThread_;

    std::mutex stateMutex_;
    std::string state_ = "ok";
    std::uint64_t batches_ = 0;
    std::uint64_t written_ = 0;
};

}  // namespace velmora::server

#include "RedisStore.h"

#include <openssl/evp.h>

#include <hiredis/hiredis.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <deque>

#include <boost/asio/connect.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>

#include "Log.h"

namespace velmora::server {
namespace {

constexpr std::size_t maxBatch = 4096;
// Posts per script call: enough to spread the call's own cost, few enough that one call keeps
// Redis from other clients for only a short while.
constexpr std::size_t postsPerCall = 256;
constexpr const char* boardKey = "velmora:board";
constexpr const char* seqKey = "velmora:seq";
constexpr const char* levelKey = "velmora:level";
constexpr const char* topVersionKey = "velmora:topversion";
// Posts that leave the poster among the first this many bump the top's version.
constexpr std::size_t cachedTop = 100;
constexpr const char* playerPrefix = "velmora:player:";

// Stores a group of posts in order, inside Redis, so each post is one atomic step even with many
// servers writing, and the group costs one script call. KEYS: board, sequence, levels, top version,
// then one player hash per post. ARGV: top size, now (ms), the policy's gain per second and first
// post limit, then per post: device, encoded best, score, level, key hash ("" for none).
// Encoded scores are fixed-width digit strings where a smaller text means a higher score. Returns
// one status per post: 1 when its best changed, 0 when not, -1 when its device has another key,
// -2 when its best rises faster than play allows (checkPost in Store.cpp, the same rules; scores
// are within 2^53, so Lua's numbers hold them exactly). A player hash keeps the device's key hash
// (`key`, set by its first post with a key) and its last accepted post's time (`at`).
// The top's version is bumped once if any post leaves its player among the first `top size`
// members (a new place, a new best or a new level shown there). That test compares against the
// member at the last place of the top, read once: a post that does not end in the top came from
// below it too (a best only rises), so it cannot move that member; after a bump no test is needed.
// Members are compared by their first 40 digits (best, order number), unique per member, so the
// comparison does not depend on the locale Redis collates in.
constexpr const char* postScript = R"lua(
local board, seq, levels, version = KEYS[1], KEYS[2], KEYS[3], KEYS[4]
local top = tonumber(ARGV[1])
local now, gain, firstLimit = tonumber(ARGV[2]), tonumber(ARGV[3]), tonumber(ARGV[4])
local last = redis.call('ZRANGE', board, top - 1, top - 1)[1]
local lastKey = last and string.sub(last, 1, 40)
local bump = not last
local out, levelArgs = {}, {}
for i = 5, #KEYS do
  local a = (i - 5) * 5 + 5
  local device, best, score, keyHash = ARGV[a], ARGV[a + 1], ARGV[a + 2], ARGV[a + 4]
  local key = KEYS[i]
  local held = redis.call('HMGET', key, 'member', 'key', 'at', 'best')
  local member, storedKey, at, oldBest = held[1], held[2], tonumber(held[3]), tonumber(held[4])
  local n = tonumber(score)
  local verdict = 0
  if storedKey and storedKey ~= keyHash then
    verdict = -1
  elseif not member then
    if n > firstLimit then verdict = -2 end
  elseif oldBest and at and n > oldBest then
    local seconds = math.max(1, (now - at) / 1000)
    if n - oldBest > seconds * gain then verdict = -2 end
  end
  if verdict < 0 then
    out[#out + 1] = verdict
  else
    local changed = 0
    if (not member) or best < string.sub(member, 1, 20) then
      local old = member
      member = best .. string.format('%020d', redis.call('INCR', seq)) .. device
      if old then redis.call('ZREM', board, old) end
      redis.call('ZADD', board, 0, member)
      redis.call('HSET', key, 'member', member, 'best', score, 'latest', score, 'at', ARGV[2])
      changed = 1
    else
      redis.call('HSET', key, 'latest', score, 'at', ARGV[2])
    end
    if (not storedKey) and keyHash ~= '' then redis.call('HSET', key, 'key', keyHash) end
    levelArgs[#levelArgs + 1] = device
    levelArgs[#levelArgs + 1] = ARGV[a + 3]
    if not bump and string.sub(member, 1, 40) <= lastKey then bump = true end
    out[#out + 1] = changed
  end
end
if #levelArgs > 0 then redis.call('HSET', levels, unpack(levelArgs)) end
if bump then redis.call('INCR', version) end
return out
)lua";

// The requesting player's part of a page. KEYS: board, levels. ARGV: player key prefix, device,
// top count, neighbours each side. Returns {players, rank (0-based, -1 if absent)} and, when the
// player is outside the top, {first rank, n, n members, n levels}. The top list itself is read
// with plain commands: a script that carried a hundred members cost Redis several times more.
constexpr const char* boardScript = R"lua(
local board, levels, prefix, device = KEYS[1], KEYS[2], ARGV[1], ARGV[2]
local top, around = tonumber(ARGV[3]), tonumber(ARGV[4])
local out = {redis.call('ZCARD', board)}
local me = redis.call('HGET', prefix .. device, 'member')
local rank = -1
if me then rank = redis.call('ZRANK', board, me) or -1 end
out[2] = rank
if rank >= top then
  local first = math.max(0, rank - around)
  local members = redis.call('ZRANGE', board, first, rank + around)
  out[3] = first
  out[4] = #members
  local ids = {}
  for i, m in ipairs(members) do
    out[#out + 1] = m
    ids[i] = string.sub(m, 41)
  end
  for _, l in ipairs(redis.call('HMGET', levels, unpack(ids))) do out[#out + 1] = l or '1' end
end
return out
)lua";

struct ReplyDeleter {
    void operator()(redisReply* r) const { freeReplyObject(r); }
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

std::int64_t toInt(const redisReply* r) {
    if (!r) return 0;
    if (r->type == REDIS_REPLY_INTEGER) return r->integer;
    if (r->type == REDIS_REPLY_STRING) {
        std::int64_t v = 0;
        std::from_chars(r->str, r->str + r->len, v);
        return v;
    }
    return 0;
}

std::string toString(const redisReply* r) {
    if (!r || (r->type != REDIS_REPLY_STRING && r->type != REDIS_REPLY_STATUS)) return {};
    return std::string(r->str, r->len);
}

}  // namespace

// One hiredis connection; commands are sent as argument vectors, never built as text.
class RedisConnection {
public:
    explicit RedisConnection(redisContext* context) : context_(context) {}
    ~RedisConnection() { redisFree(context_); }
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    bool broken() const { return context_->err != 0; }
    std::string error() const { return context_->errstr; }

    Reply command(const std::vector<std::string_view>& args) {
        append(args);
        return read();
    }
    void append(const std::vector<std::string_view>& args) {
        std::vector<const char*> argv;
        std::vector<std::size_t> lengths;
        for (auto a : args) {
            argv.push_back(a.data());
            lengths.push_back(a.size());
        }
        redisAppendCommandArgv(context_, static_cast<int>(args.size()), argv.data(), lengths.data());
    }
    Reply read() {
        void* reply = nullptr;
        if (redisGetReply(context_, &reply) != REDIS_OK) return nullptr;
        return Reply(static_cast<redisReply*>(reply));
    }

    std::string postSha;
    std::string boardSha;

private:
    redisContext* context_;
};

std::string RedisStore::encodeBest(std::int64_t best) {
    std::uint64_t u = static_cast<std::uint64_t>(INT64_MAX) - static_cast<std::uint64_t>(best);
    char text[32];
    std::snprintf(text, sizeof text, "%020llu", static_cast<unsigned long long>(u));
    return text;
}

std::int64_t RedisStore::decodeBest(std::string_view member) {
    std::uint64_t u = 0;
    std::from_chars(member.data(), member.data() + std::min<std::size_t>(20, member.size()), u);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(INT64_MAX) - u);
}

RedisStore::RedisStore(std::string host, int port, int db, PostPolicy policy)
    : host_(std::move(host)), port_(port), db_(db), policy_(policy) {
    auto first = connect();
    if (first) {
        boardSha_ = first->boardSha;
        readers_.push_back(std::move(first));
    } else if (state_.rfind("LOADING", 0) == 0) {
        // Redis is up but still reading its data (its append-only file after a restart): start and
        // wait for it. Posts are answered 503 and /healthz says "not ready" with Redis's own words
        // until it is done; every request thread and the writer connect again on their own.
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_Digest(boardScript, std::strlen(boardScript), digest, &size, EVP_sha1(), nullptr);
        static const char* hex = "0123456789abcdef";
        for (unsigned int i = 0; i < size; ++i) {
            boardSha_.push_back(hex[digest[i] >> 4]);
            boardSha_.push_back(hex[digest[i] & 15]);
        }
        logLine(LogLevel::warn,
                "redis at " + host_ + ":" + std::to_string(port_) + " is loading its data; waiting for it");
    } else {
        throw StoreError("cannot reach redis at " + host_ + ":" + std::to_string(port_) + ": " + state_);
    }
    lastHealth_ = probe();
    writer_ = std::thread([this] { writerLoop(); });
    healthThread_ = std::thread([this] { healthLoop(); });
}

RedisStore::~RedisStore() {
    close();
    {
        std::lock_guard lock(healthMutex_);
        healthStop_ = true;
    }
    healthWake_.notify_all();
    if (healthThread_.joinable()) healthThread_.join();
}

std::unique_ptr<RedisConnection> RedisStore::connect() {
    timeval timeout{2, 0};
    redisContext* context = redisConnectWithTimeout(host_.c_str(), port_, timeout);
    auto setState = [&](std::string s) {
        std::lock_guard lock(stateMutex_);
        state_ = std::move(s);
    };
    if (!context) {
        setState("out of memory");
        return nullptr;
    }
    auto connection = std::make_unique<RedisConnection>(context);
    if (connection->broken()) {
        setState(connection->error());
        return nullptr;
    }
    redisSetTimeout(context, timeout);
    redisEnableKeepAlive(context);
    std::string dbText = std::to_string(db_);
    if (db_ != 0) {
        Reply r = connection->command({"SELECT", dbText});
        if (!r || r->type == REDIS_REPLY_ERROR) {
            setState(r ? toString(r.get()) : connection->error());
            return nullptr;
        }
    }
    Reply post = connection->command({"SCRIPT", "LOAD", postScript});
    Reply board = connection->command({"SCRIPT", "LOAD", boardScript});
    if (!post || !board || post->type != REDIS_REPLY_STRING || board->type != REDIS_REPLY_STRING) {
        const redisReply* refused = post && post->type == REDIS_REPLY_ERROR     ? post.get()
                                    : board && board->type == REDIS_REPLY_ERROR ? board.get()
                                                                                : nullptr;
        setState(connection->broken() ? connection->error()
                 : refused            ? std::string(refused->str, refused->len)
                                      : "cannot load scripts");
        return nullptr;
    }
    connection->postSha = toString(post.get());
    connection->boardSha = toString(board.get());
    {
        // A new connection may mean a restarted Redis whose version counter started again.
        std::lock_guard lock(topMutex_);
        topVersion_.clear();
        topCache_.clear();
    }
    setState("ok");
    return connection;
}

std::unique_ptr<RedisConnection> RedisStore::takeReader() {
    {
        std::lock_guard lock(poolMutex_);
        if (!readers_.empty()) {
            auto c = std::move(readers_.back());
            readers_.pop_back();
            return c;
        }
    }
    return connect();
}

void RedisStore::giveBackReader(std::unique_ptr<RedisConnection> connection) {
    if (!connection || connection->broken()) return;
    std::lock_guard lock(poolMutex_);
    if (readers_.size() < 64) readers_.push_back(std::move(connection));
}

void RedisStore::submit(ScorePost post, Done done) { queue_.push(std::move(post), std::move(done)); }

void RedisStore::writerLoop() {
    std::deque<Pending> batch;
    while (queue_.take(batch, maxBatch)) {
        writeBatch(batch);
        batch.clear();
    }
}

void RedisStore::writeBatch(std::deque<Pending>& batch) {
    if (!writerConnection_ || writerConnection_->broken()) writerConnection_ = connect();
    if (!writerConnection_) {
        for (auto& p : batch) p.done(false);
        return;
    }
    RedisConnection& c = *writerConnection_;
    const std::string topSize = std::to_string(cachedTop);
    const std::string nowText = std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    const std::string gainText = std::to_string(policy_.maxGainPerSecond);
    const std::string firstText = std::to_string(policy_.firstPostLimit);
    const std::size_t n = batch.size();
    std::vector<std::string> keys(n), bests(n), scores(n), levels(n);
    std::vector<std::string_view> args;
    // Each call carries a group of posts; the calls of a batch are pipelined.
    std::size_t calls = 0;
    for (std::size_t first = 0; first < n; first += postsPerCall, ++calls) {
        std::size_t end = std::min(n, first + postsPerCall);
        args.clear();
        args.push_back("EVALSHA");
        args.push_back(c.postSha);
        std::string keyCount = std::to_string(4 + end - first);
        args.push_back(keyCount);
        args.insert(args.end(), {boardKey, seqKey, levelKey, topVersionKey});
        for (std::size_t i = first; i < end; ++i) {
            keys[i] = playerPrefix + batch[i].post.deviceId;
            args.push_back(keys[i]);
        }
        args.insert(args.end(), {topSize, nowText, gainText, firstText});
        for (std::size_t i = first; i < end; ++i) {
            const ScorePost& post = batch[i].post;
            bests[i] = encodeBest(post.score);
            scores[i] = std::to_string(post.score);
            levels[i] = std::to_string(post.level);
            args.insert(args.end(), {post.deviceId, bests[i], scores[i], levels[i], post.keyHash});
        }
        c.append(args);
    }

    std::size_t acknowledged = 0;
    bool scriptsLost = false;  // the server forgot our scripts: reconnect, which loads them again
    std::size_t i = 0;
    for (std::size_t call = 0; call < calls; ++call) {
        Reply r = c.read();
        if (!r) break;
        std::size_t end = std::min(n, i + postsPerCall);
        // A post is acknowledged only by its own status in the reply of the call that carried it.
        bool ok = r->type == REDIS_REPLY_ARRAY && r->elements == end - i;
        if (!ok) {
            std::string error = r->type == REDIS_REPLY_ERROR ? toString(r.get()) : "unexpected reply";
            errors_.line(LogLevel::error, "redis: posts failed: " + error);
            if (error.rfind("NOSCRIPT", 0) == 0) scriptsLost = true;
        }
        for (std::size_t k = 0; i < end; ++i, ++k) {
            bool stored = ok && r->element[k]->type == REDIS_REPLY_INTEGER;
            if (stored && r->element[k]->integer == -1) {
                batch[i].done(PostResult::forbidden);
            } else if (stored && r->element[k]->integer == -2) {
                batch[i].done(PostResult::implausible);
            } else {
                if (stored) ++acknowledged;
                batch[i].done(stored);
            }
        }
    }
    if (i < n) {
        std::string error = c.error();
        errors_.line(LogLevel::error, "redis: connection lost: " + error);
        for (; i < n; ++i) batch[i].done(false);
        writerConnection_.reset();
        std::lock_guard lock(stateMutex_);
        state_ = error.empty() ? "connection lost" : error;
        return;
    }
    if (scriptsLost) writerConnection_.reset();
    std::lock_guard lock(stateMutex_);
    ++batches_;
    written_ += acknowledged;
}

namespace {
BoardEntry entry(std::int64_t rank, const redisReply* member, const redisReply* level) {
    std::string text = toString(member);
    BoardEntry e;
    e.rank = rank;
    e.best = RedisStore::decodeBest(text);
    e.deviceId = text.size() > 40 ? text.substr(40) : std::string();
    e.level = level && level->type != REDIS_REPLY_NIL ? toInt(level) : 1;
    return e;
}

// The device identifiers of a ZRANGE reply of members.
std::vector<std::string> memberIds(const redisReply* members) {
    std::vector<std::string> ids;
    ids.reserve(members->elements);
    for (std::size_t k = 0; k < members->elements; ++k) {
        std::string member = toString(members->element[k]);
        ids.push_back(member.size() > 40 ? member.substr(40) : std::string());
    }
    return ids;
}

// The top list from a ZRANGE reply and the HMGET of its levels; false when they do not match.
bool topEntries(const redisReply* members, const redisReply* levels, std::vector<BoardEntry>& out) {
    if (!levels || levels->type != REDIS_REPLY_ARRAY || levels->elements != members->elements) return false;
    out.reserve(members->elements);
    for (std::size_t k = 0; k < members->elements; ++k)
        out.push_back(entry(static_cast<std::int64_t>(k) + 1, members->element[k], levels->element[k]));
    return true;
}

// The player's part of a page from the board script's reply (its shape checked by the caller).
void playerPart(BoardView& view, const redisReply* mine) {
    view.players = toInt(mine->element[0]);
    std::int64_t rank = toInt(mine->element[1]);
    if (rank >= 0) view.playerRank = rank + 1;
    if (mine->elements >= 4) {
        std::int64_t first = toInt(mine->element[2]) + 1;
        std::size_t n = static_cast<std::size_t>(toInt(mine->element[3]));
        if (mine->elements < 4 + 2 * n) throw StoreError("redis board reply is short");
        for (std::size_t k = 0; k < n; ++k) {
            view.around.push_back(
                entry(first + static_cast<std::int64_t>(k), mine->element[4 + k], mine->element[4 + n + k]));
        }
    }
}

bool goodPlayerReply(const redisReply* mine) { return mine && mine->type == REDIS_REPLY_ARRAY && mine->elements >= 2; }

std::string replyError(const redisReply* r) { return r && r->type == REDIS_REPLY_ERROR ? toString(r) : "bad reply"; }
}  // namespace

std::vector<BoardEntry> RedisStore::readTop(RedisConnection& c, std::size_t top) {
    std::vector<BoardEntry> list;
    if (top == 0) return list;
    Reply members = c.command({"ZRANGE", boardKey, "0", std::to_string(top - 1)});
    if (!members || members->type != REDIS_REPLY_ARRAY) throw StoreError("redis top read failed: " + c.error());
    if (members->elements == 0) return list;
    std::vector<std::string> ids = memberIds(members.get());
    std::vector<std::string_view> args{"HMGET", levelKey};
    for (auto& id : ids) args.push_back(id);
    Reply levels = c.command(args);
    if (!topEntries(members.get(), levels.get(), list))
        throw StoreError("redis top read failed: " + (levels ? toString(levels.get()) : c.error()));
    return list;
}

BoardView RedisStore::board(std::string_view deviceId, std::size_t top, std::size_t around) {
    auto c = takeReader();
    if (!c) throw StoreError("redis unreachable");
    std::string topText = std::to_string(top), aroundText = std::to_string(around);
    c->append({"GET", topVersionKey});
    c->append({"EVALSHA", c->boardSha, "2", boardKey, levelKey, playerPrefix, deviceId, topText, aroundText});
    Reply version = c->read();
    Reply mine = c->read();
    if (!version || !goodPlayerReply(mine.get())) {
        // The connection is dropped here, not pooled: a broken or script-less one is rebuilt on demand.
        throw StoreError("redis board read failed: " + (!mine ? c->error() : replyError(mine.get())));
    }
    std::string versionText = version->type == REDIS_REPLY_STRING ? toString(version.get()) : "0";

    std::vector<BoardEntry> topList;
    bool cached = false;
    if (top == cachedTop) {
        std::lock_guard lock(topMutex_);
        if (!topVersion_.empty() && topVersion_ == versionText) {
            topList = topCache_;
            cached = true;
        }
    }
    if (!cached) {
        topList = readTop(*c, top);
        if (top == cachedTop) {
            // Read after the version, so the list is at least as new as the version it is stored under.
            std::lock_guard lock(topMutex_);
            topVersion_ = versionText;
            topCache_ = topList;
        }
    }
    giveBackReader(std::move(c));

    BoardView view;
    view.top = std::move(topList);
    playerPart(view, mine.get());
    return view;
}

std::optional<PlayerRecord> RedisStore::player(std::string_view deviceId) {
    auto c = takeReader();
    if (!c) throw StoreError("redis unreachable");
    std::string key = playerPrefix + std::string(deviceId);
    c->append({"HMGET", key, "best", "member", "latest"});
    c->append({"HGET", levelKey, deviceId});
    Reply r = c->read();
    Reply level = c->read();
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 3 || !level) throw StoreError("redis read failed");
    giveBackReader(std::move(c));
    if (r->element[0]->type == REDIS_REPLY_NIL) return std::nullopt;
    PlayerRecord record;
    record.best = toInt(r->element[0]);
    std::string member = toString(r->element[1]);
    if (member.size() >= 40) std::from_chars(member.data() + 20, member.data() + 40, record.bestSeq);
    record.latest = toInt(r->element[2]);
    record.level = toInt(level.get());
    return record;
}

StoreHealth RedisStore::probe() {
    StoreHealth health;
    health.backend = "redis";
    auto c = takeReader();
    if (c) {
        Reply r = c->command({"ZCARD", boardKey});
        if (r && r->type == REDIS_REPLY_INTEGER) {
            health.players = r->integer;
            health.ready = true;
            health.state = "ok";
            giveBackReader(std::move(c));
        } else {
            health.state = r ? toString(r.get()) : c->error();
        }
    } else {
        std::lock_guard lock(stateMutex_);
        health.state = state_;
    }
    return health;
}

// Probes Redis every probeInterval on this thread only, so that a Redis that hangs holds up this
// loop and never a request thread asking for health or metrics.
void RedisStore::healthLoop() {
    std::unique_lock lock(healthMutex_);
    while (!healthStop_) {
        healthWake_.wait_for(lock, probeInterval, [&] { return healthStop_; });
        if (healthStop_) break;
        probeStarted_ = std::chrono::steady_clock::now();
        probing_ = true;
        lock.unlock();
        StoreHealth fresh = probe();
        lock.lock();
        probing_ = false;
        if (fresh.players < 0) fresh.players = lastHealth_.players;  // last known count while Redis is away
        lastHealth_ = std::move(fresh);
    }
}

StoreHealth RedisStore::health() {
    StoreHealth health;
    {
        std::lock_guard lock(healthMutex_);
        health = lastHealth_;
        auto waited = std::chrono::steady_clock::now() - probeStarted_;
        if (probing_ && waited > probePatience) {
            health.ready = false;
            health.state = "no answer from redis for " +
                           std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()) +
                           " ms";
        }
    }
    std::lock_guard lock(stateMutex_);
    health.batches = batches_;
    health.postsWritten = written_;
    return health;
}

void RedisStore::close() {
    queue_.close();
    if (writer_.joinable()) writer_.join();
}

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Appends one command in the Redis protocol, formatted by hiredis from an argument vector, so
// arguments are never read as command text.
template <class Args> void appendArgs(std::string& out, const Args& args) {
    constexpr std::size_t inPlace = 16;
    const char* argv[inPlace];
    std::size_t lengths[inPlace];
    std::vector<const char*> moreArgv;
    std::vector<std::size_t> moreLengths;
    const char** av = argv;
    std::size_t* al = lengths;
    if (args.size() > inPlace) {
        moreArgv.resize(args.size());
        moreLengths.resize(args.size());
        av = moreArgv.data();
        al = moreLengths.data();
    }
    std::size_t i = 0;
    for (std::string_view a : args) {
        av[i] = a.data();
        al[i] = a.size();
        ++i;
    }
    char* formatted = nullptr;
    long long length = redisFormatCommandArgv(&formatted, static_cast<int>(args.size()), av, al);
    if (length < 0) throw StoreError("redis: cannot format a command (out of memory)");
    out.append(formatted, static_cast<std::size_t>(length));
    redisFreeCommand(formatted);
}
void appendCommand(std::string& out, std::initializer_list<std::string_view> args) { appendArgs(out, args); }
void appendCommand(std::string& out, const std::vector<std::string_view>& args) { appendArgs(out, args); }

constexpr std::chrono::milliseconds readPatience{2000};  // as the blocking connections' timeout

// One connection for pages on the server's event loop. Requests queue their commands with a
// handler for as many replies; Redis answers in order, so each reply goes to the oldest handler
// waiting. Commands that arrive while a write is out go together in the next one, so a busy
// server sends and reads many pages' commands per system call. A reply that has not come within
// readPatience, or a lost connection, fails every request waiting (the next one reconnects).
class PageConnection : public std::enable_shared_from_this<PageConnection> {
public:
    using Replies = std::vector<Reply>;
    using Handler = std::function<void(Replies*)>;  // null: failed

    PageConnection(asio::io_context& io, std::string host, int port, int db, std::string boardSha,
                   std::shared_ptr<std::atomic<std::uint64_t>> source)
        : strand_(asio::make_strand(io)),
          socket_(strand_),
          resolver_(strand_),
          timer_(strand_),
          host_(std::move(host)),
          port_(port),
          db_(db),
          boardSha_(std::move(boardSha)),
          source_(std::move(source)) {}

    ~PageConnection() {
        if (reader_) redisReaderFree(reader_);
    }

    const std::string& boardSha() const { return boardSha_; }
    // The source of top stamps: a new one after every reconnect, since a restarted Redis counts anew.
    std::uint64_t source() const { return source_->load(); }

    // Thread-safe: `commands` is already in protocol form.
    void send(std::string commands, std::size_t replies, Handler handler) {
        asio::dispatch(strand_, [self = shared_from_this(), commands = std::move(commands), replies,
                                 handler = std::move(handler)]() mutable {
            self->enqueue(std::move(commands), replies, std::move(handler));
        });
    }

    // Fails what waits and closes; the next request reconnects. On the strand.
    void drop(const std::string& why) { fail(why); }

private:
    struct Waiting {
        std::size_t replies;
        Handler handler;
        std::chrono::steady_clock::time_point since;
        Replies got;
    };
    enum class State { closed, connecting, open };

    void enqueue(std::string commands, std::size_t replies, Handler handler) {
        if (state_ == State::closed) connect();
        out_ += commands;
        waiting_.push_back({replies, std::move(handler), std::chrono::steady_clock::now(), {}});
        if (state_ == State::open) flush();
        if (!timerArmed_) armTimer(waiting_.front().since + readPatience);
    }

    void connect() {
        state_ = State::connecting;
        std::uint64_t generation = ++generation_;
        if (!reader_) reader_ = redisReaderCreate();
        // The connection's first commands, ahead of any request: the database and the page script
        // (loaded again in case Redis restarted without it).
        if (db_ != 0) {
            std::string dbText = std::to_string(db_);
            appendCommand(out_, {"SELECT", dbText});
            waiting_.push_back({1, setupCheck("select failed"), std::chrono::steady_clock::now(), {}});
        }
        appendCommand(out_, {"SCRIPT", "LOAD", boardScript});
        waiting_.push_back({1, setupCheck("cannot load the page script"), std::chrono::steady_clock::now(), {}});
        resolver_.async_resolve(host_, std::to_string(port_),
                                [self = shared_from_this(), generation](const boost::system::error_code& ec,
                                                                        tcp::resolver::results_type results) {
                                    if (generation != self->generation_) return;
                                    if (ec) return self->fail("cannot resolve " + self->host_ + ": " + ec.message());
                                    asio::async_connect(
                                        self->socket_, results,
                                        [self, generation](const boost::system::error_code& ec2, const tcp::endpoint&) {
                                            if (generation != self->generation_) return;
                                            if (ec2) return self->fail("cannot reach redis: " + ec2.message());
                                            boost::system::error_code ignored;
                                            self->socket_.set_option(tcp::no_delay(true), ignored);
                                            if (self->connectedBefore_) self->source_->store(newTopSource());
                                            self->connectedBefore_ = true;
                                            self->state_ = State::open;
                                            self->flush();
                                            self->readMore(generation);
                                        });
                                });
    }

    Handler setupCheck(std::string what) {
        return [self = shared_from_this(), what = std::move(what)](Replies* r) {
            if (!r) return;
            const redisReply* reply = (*r)[0].get();
            if (reply->type == REDIS_REPLY_ERROR) self->fail(what + ": " + toString(reply));
        };
    }

    void flush() {
        if (writing_ || out_.empty()) return;
        writing_ = true;
        std::swap(out_, sending_);
        out_.clear();
        asio::async_write(
            socket_, asio::buffer(sending_),
            [self = shared_from_this(), generation = generation_](const boost::system::error_code& ec, std::size_t) {
                self->writing_ = false;
                self->sending_.clear();
                if (generation != self->generation_) return self->flushIfOpen();
                if (ec) return self->fail("redis write failed: " + ec.message());
                self->flush();
            });
    }

    // After a write of an older connection ended: the current one may have commands queued.
    void flushIfOpen() {
        if (state_ == State::open) flush();
    }

    void readMore(std::uint64_t generation) {
        socket_.async_read_some(asio::buffer(input_), [self = shared_from_this(), generation](
                                                          const boost::system::error_code& ec, std::size_t n) {
            if (generation != self->generation_) return;
            if (ec) return self->fail("redis connection lost: " + ec.message());
            if (redisReaderFeed(self->reader_, self->input_.data(), n) != REDIS_OK)
                return self->fail("redis reply unreadable");
            for (;;) {
                void* reply = nullptr;
                if (redisReaderGetReply(self->reader_, &reply) != REDIS_OK) return self->fail("redis reply unreadable");
                if (!reply) break;
                if (self->waiting_.empty()) {
                    freeReplyObject(reply);
                    return self->fail("redis sent a reply nobody asked for");
                }
                Waiting& front = self->waiting_.front();
                front.got.emplace_back(static_cast<redisReply*>(reply));
                if (front.got.size() == front.replies) {
                    Waiting done = std::move(front);
                    self->waiting_.pop_front();
                    done.handler(&done.got);
                    if (generation != self->generation_) return;  // the handler dropped the connection
                }
            }
            self->readMore(generation);
        });
    }

    void armTimer(std::chrono::steady_clock::time_point at) {
        timerArmed_ = true;
        timer_.expires_at(at);
        timer_.async_wait([self = shared_from_this()](const boost::system::error_code&) {
            self->timerArmed_ = false;
            if (self->waiting_.empty()) return;
            auto due = self->waiting_.front().since + readPatience;
            if (std::chrono::steady_clock::now() >= due) {
                return self->fail("no answer from redis in " + std::to_string(readPatience.count()) + " ms");
            }
            self->armTimer(due);
        });
    }

    void fail(const std::string& why) {
        ++generation_;
        state_ = State::closed;
        boost::system::error_code ignored;
        resolver_.cancel();
        socket_.close(ignored);
        if (reader_) {
            redisReaderFree(reader_);
            reader_ = nullptr;
        }
        out_.clear();
        std::deque<Waiting> failed;
        failed.swap(waiting_);
        if (!failed.empty()) {
            logLine(LogLevel::error,
                    "redis page reads failed: " + why + " (" + std::to_string(failed.size()) + " waiting)");
        }
        for (auto& w : failed) w.handler(nullptr);
    }

    asio::strand<asio::io_context::executor_type> strand_;
    tcp::socket socket_;
    tcp::resolver resolver_;
    asio::steady_timer timer_;
    std::string host_;
    int port_;
    int db_;
    std::string boardSha_;
    std::shared_ptr<std::atomic<std::uint64_t>> source_;
    redisReader* reader_ = nullptr;
    State state_ = State::closed;
    std::uint64_t generation_ = 0;  // handlers of an older connection find a newer number and stop
    bool connectedBefore_ = false;
    bool writing_ = false;
    bool timerArmed_ = false;
    std::string out_;      // commands not yet written
    std::string sending_;  // commands being written
    std::deque<Waiting> waiting_;
    std::array<char, 16384> input_{};
};

// Pages on the event loop: the player's part and the top list's version in one round trip; the
// top list itself (two more) only when its version is not the one the caller has.
class RedisBoardReader final : public BoardReader {
public:
    RedisBoardReader(asio::io_context& io, std::size_t connections, const std::string& host, int port, int db,
                     const std::string& boardSha) {
        auto source = std::make_shared<std::atomic<std::uint64_t>>(newTopSource());
        for (std::size_t i = 0; i < std::max<std::size_t>(1, connections); ++i)
            connections_.push_back(std::make_shared<PageConnection>(io, host, port, db, boardSha, source));
    }

    void read(std::string_view deviceId, std::size_t top, std::size_t around, const TopStamp& known,
              Done done) override {
        auto c = connections_[next_.fetch_add(1, std::memory_order_relaxed) % connections_.size()];
        std::string commands;
        commands.reserve(256);
        char topText[24], aroundText[24];
        std::string_view topArg(topText,
                                static_cast<std::size_t>(std::to_chars(topText, topText + 24, top).ptr - topText));
        std::string_view aroundArg(
            aroundText, static_cast<std::size_t>(std::to_chars(aroundText, aroundText + 24, around).ptr - aroundText));
        appendCommand(commands, {"GET", topVersionKey});
        appendCommand(commands,
                      {"EVALSHA", c->boardSha(), "2", boardKey, levelKey, playerPrefix, deviceId, topArg, aroundArg});
        c->send(std::move(commands), 2, [c, top, known, done = std::move(done)](PageConnection::Replies* r) mutable {
            if (!r) return done(std::nullopt);
            const redisReply* version = (*r)[0].get();
            const redisReply* mine = (*r)[1].get();
            if (!goodPlayerReply(mine)) {
                std::string why = replyError(mine);
                logLine(LogLevel::error, "board read failed: redis: " + why);
                if (why.rfind("NOSCRIPT", 0) == 0) c->drop(why);
                return done(std::nullopt);
            }
            BoardView view;
            try {
                playerPart(view, mine);
            } catch (const StoreError& e) {
                logLine(LogLevel::error, std::string("board read failed: ") + e.what());
                return done(std::nullopt);
            }
            // Posts that change the first cachedTop places bump the version (in the same script as
            // their write), so a list of other sizes is never reused.
            if (top == cachedTop) {
                std::uint64_t v = 0;
                if (version->type == REDIS_REPLY_STRING) std::from_chars(version->str, version->str + version->len, v);
                view.topStamp = TopStamp{c->source(), v, top};
                view.topOmitted = known == view.topStamp;
            }
            if (view.topOmitted || top == 0) return done(std::move(view));
            readTop(std::move(c), std::move(view), top, std::move(done));
        });
    }

private:
    static void readTop(std::shared_ptr<PageConnection> c, BoardView view, std::size_t top, Done done) {
        std::string command;
        std::string last = std::to_string(top - 1);
        appendCommand(command, {"ZRANGE", boardKey, "0", last});
        auto connection = c;
        connection->send(
            std::move(command), 1,
            [c = std::move(c), view = std::move(view), done = std::move(done)](PageConnection::Replies* r) mutable {
                if (!r) return done(std::nullopt);
                const redisReply* members = (*r)[0].get();
                if (members->type != REDIS_REPLY_ARRAY) {
                    logLine(LogLevel::error, "board read failed: redis top: " + replyError(members));
                    return done(std::nullopt);
                }
                if (members->elements == 0) return done(std::move(view));
                std::vector<std::string> ids = memberIds(members);
                std::vector<std::string_view> args{"HMGET", levelKey};
                for (auto& id : ids) args.push_back(id);
                std::string command;
                appendCommand(command, args);
                std::shared_ptr<redisReply> kept((*r)[0].release(), freeReplyObject);
                c->send(std::move(command), 1,
                        [kept = std::move(kept), view = std::move(view),
                         done = std::move(done)](PageConnection::Replies* levels) mutable {
                            if (!levels) return done(std::nullopt);
                            if (!topEntries(kept.get(), (*levels)[0].get(), view.top)) {
                                logLine(LogLevel::error,
                                        "board read failed: redis top levels: " + replyError((*levels)[0].get()));
                                return done(std::nullopt);
                            }
                            done(std::move(view));
                        });
            });
    }

    std::vector<std::shared_ptr<PageConnection>> connections_;
    std::atomic<std::size_t> next_{0};
};

}  // namespace

std::unique_ptr<BoardReader> RedisStore::boardReader(boost::asio::io_context& io, std::size_t connections) {
    return std::make_unique<RedisBoardReader>(io, connections, host_, port_, db_, boardSha_);
}

}  // namespace velmora::server

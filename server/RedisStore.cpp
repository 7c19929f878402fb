#include "RedisStore.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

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
// then one player hash per post. ARGV: top size, then per post: device, encoded best, score, level.
// Encoded scores are fixed-width digit strings where a smaller text means a higher score. Returns
// one status per post (1 when its best changed, else 0).
// The top's version is bumped once if any post leaves its player among the first `top size`
// members (a new place, a new best or a new level shown there). That test compares against the
// member at the last place of the top, read once: a post that does not end in the top came from
// below it too (a best only rises), so it cannot move that member; after a bump no test is needed.
// Members are compared by their first 40 digits (best, order number), unique per member, so the
// comparison does not depend on the locale Redis collates in.
constexpr const char* postScript = R"lua(
local board, seq, levels, version = KEYS[1], KEYS[2], KEYS[3], KEYS[4]
local top = tonumber(ARGV[1])
local last = redis.call('ZRANGE', board, top - 1, top - 1)[1]
local lastKey = last and string.sub(last, 1, 40)
local bump = not last
local out, levelArgs = {}, {}
for i = 5, #KEYS do
  local a = (i - 5) * 4 + 2
  local device, best, score = ARGV[a], ARGV[a + 1], ARGV[a + 2]
  local key = KEYS[i]
  local member = redis.call('HGET', key, 'member')
  local changed = 0
  if (not member) or best < string.sub(member, 1, 20) then
    local old = member
    member = best .. string.format('%020d', redis.call('INCR', seq)) .. device
    if old then redis.call('ZREM', board, old) end
    redis.call('ZADD', board, 0, member)
    redis.call('HSET', key, 'member', member, 'best', score, 'latest', score)
    changed = 1
  else
    redis.call('HSET', key, 'latest', score)
  end
  levelArgs[#levelArgs + 1] = device
  levelArgs[#levelArgs + 1] = ARGV[a + 3]
  if not bump and string.sub(member, 1, 40) <= lastKey then bump = true end
  out[#out + 1] = changed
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

RedisStore::RedisStore(std::string host, int port, int db) : host_(std::move(host)), port_(port), db_(db) {
  auto first = connect();
  if (!first) throw StoreError("cannot reach redis at " + host_ + ":" + std::to_string(port_) + ": " + state_);
  readers_.push_back(std::move(first));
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
    setState(connection->broken() ? connection->error() : "cannot load scripts");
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
    args.push_back(topSize);
    for (std::size_t i = first; i < end; ++i) {
      const ScorePost& post = batch[i].post;
      bests[i] = encodeBest(post.score);
      scores[i] = std::to_string(post.score);
      levels[i] = std::to_string(post.level);
      args.insert(args.end(), {post.deviceId, bests[i], scores[i], levels[i]});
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
      logLine(LogLevel::error, "redis: posts failed: " + error);
      if (error.rfind("NOSCRIPT", 0) == 0) scriptsLost = true;
    }
    for (std::size_t k = 0; i < end; ++i, ++k) {
      bool stored = ok && r->element[k]->type == REDIS_REPLY_INTEGER;
      if (stored) ++acknowledged;
      batch[i].done(stored);
    }
  }
  if (i < n) {
    std::string error = c.error();
    logLine(LogLevel::error, "redis: connection lost: " + error);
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
}  // namespace

std::vector<BoardEntry> RedisStore::readTop(RedisConnection& c, std::size_t top) {
  std::vector<BoardEntry> list;
  if (top == 0) return list;
  Reply members = c.command({"ZRANGE", boardKey, "0", std::to_string(top - 1)});
  if (!members || members->type != REDIS_REPLY_ARRAY) throw StoreError("redis top read failed: " + c.error());
  if (members->elements == 0) return list;
  std::vector<std::string> ids;
  std::vector<std::string_view> args{"HMGET", levelKey};
  ids.reserve(members->elements);
  for (std::size_t k = 0; k < members->elements; ++k) {
    std::string member = toString(members->element[k]);
    ids.push_back(member.size() > 40 ? member.substr(40) : std::string());
  }
  for (auto& id : ids) args.push_back(id);
  Reply levels = c.command(args);
  if (!levels || levels->type != REDIS_REPLY_ARRAY || levels->elements != members->elements)
    throw StoreError("redis top read failed: " + (levels ? toString(levels.get()) : c.error()));
  for (std::size_t k = 0; k < members->elements; ++k) {
    list.push_back(entry(static_cast<std::int64_t>(k) + 1, members->element[k], levels->element[k]));
  }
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
  if (!version || !mine || mine->type != REDIS_REPLY_ARRAY || mine->elements < 2) {
    // The connection is dropped here, not pooled: a broken or script-less one is rebuilt on demand.
    std::string why = !mine ? c->error() : (mine->type == REDIS_REPLY_ERROR ? toString(mine.get()) : "bad reply");
    throw StoreError("redis board read failed: " + why);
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
  view.players = toInt(mine->element[0]);
  std::int64_t rank = toInt(mine->element[1]);
  if (rank >= 0) view.playerRank = rank + 1;
  view.top = std::move(topList);
  if (mine->elements >= 4) {
    std::int64_t first = toInt(mine->element[2]) + 1;
    std::size_t n = static_cast<std::size_t>(toInt(mine->element[3]));
    if (mine->elements < 4 + 2 * n) throw StoreError("redis board reply is short");
    for (std::size_t k = 0; k < n; ++k) {
      view.around.push_back(entry(first + static_cast<std::int64_t>(k), mine->element[4 + k], mine->element[4 + n + k]));
    }
  }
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
                     std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()) + " ms";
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

}  // namespace velmora::server

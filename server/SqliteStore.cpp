#include "SqliteStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "Log.h"
#include "SqliteCheck.h"

namespace velmora::server {
namespace {

constexpr std::size_t maxBatch = 8192;

std::int64_t unixMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path, Sync sync, std::uint64_t logLimit)
    : path_(path), sync_(sync), logLimit_(logLimit) {
  std::filesystem::path file(path);
  if (file.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) throw StoreError("cannot create folder " + file.parent_path().string() + ": " + ec.message());
  }
  // Before any connection that can write (even setting the journal mode changes the header): a
  // damaged or foreign file is refused as it is.
  checkSqliteBoard(path);
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError("cannot open " + path + ": " + message);
  }
  try {
    sqlite3_busy_timeout(db_, 5000);
    // Small pages for a new file: a post rewrites one leaf page, so smaller pages mean fewer bytes
    // through the log per commit (about a quarter of the default 4 KiB). No effect on an existing file.
    exec("PRAGMA page_size=1024");
    exec("PRAGMA journal_mode=WAL");
    // FULL syncs the log at every commit; group commit makes that one fsync per batch, not per post.
    exec(sync_ == Sync::full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    exec("PRAGMA cache_size=-65536");          // 64 MiB: the hot part of a large board stays in memory
    sizeCacheToBoard();
    exec("PRAGMA wal_autocheckpoint=0");       // see checkpointLoop
    // A reset log is cut back to half the limit; keepLogBounded folds it in before it reaches that.
    exec(("PRAGMA journal_size_limit=" + std::to_string(logLimit_ / 2)).c_str());
    sqlite3_wal_hook(db_, &SqliteStore::onWalCommit, this);
    exec(
        "CREATE TABLE IF NOT EXISTS players ("
        " device TEXT PRIMARY KEY NOT NULL,"
        " best INTEGER NOT NULL,"
        " best_seq INTEGER NOT NULL,"
        " level INTEGER NOT NULL,"
        " latest INTEGER NOT NULL,"
        " updated_ms INTEGER NOT NULL"
        ") WITHOUT ROWID");
    auto prepare = [&](const char* sql, sqlite3_stmt** stmt) {
      if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK)
        throw StoreError(std::string("cannot prepare statement: ") + sqlite3_errmsg(db_));
    };
    prepare(
        "INSERT INTO players (device, best, best_seq, level, latest, updated_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
        "ON CONFLICT (device) DO UPDATE SET best = excluded.best, best_seq = excluded.best_seq, "
        "level = excluded.level, latest = excluded.latest, updated_ms = excluded.updated_ms",
        &upsert_);
    prepare("BEGIN IMMEDIATE", &begin_);
    prepare("COMMIT", &commit_);
    prepare("ROLLBACK", &rollback_);
    {
      sqlite3_stmt* pageSize = nullptr;
      if (sqlite3_prepare_v2(db_, "PRAGMA page_size", -1, &pageSize, nullptr) == SQLITE_OK &&
          sqlite3_step(pageSize) == SQLITE_ROW)
        pageSize_ = static_cast<std::uint64_t>(sqlite3_column_int64(pageSize, 0));
      sqlite3_finalize(pageSize);
    }
    // A batch's commit writes about a page or two of log per post; keep it within a quarter of the
    // limit, so that with the fold at half the log stays under the limit even for small limits.
    batchLimit_ = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(logLimit_ / 4 / (2 * (pageSize_ + 24)), 16, maxBatch));
    load();
  } catch (...) {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(begin_);
    sqlite3_finalize(commit_);
    sqlite3_finalize(rollback_);
    sqlite3_close(db_);
    throw;
  }
  writer_ = std::thread([this] { writerLoop(); });
  checkpointer_ = std::thread([this] { checkpointLoop(); });
}

SqliteStore::~SqliteStore() {
  close();
  sqlite3_finalize(upsert_);
  sqlite3_finalize(begin_);
  sqlite3_finalize(commit_);
  sqlite3_finalize(rollback_);
  sqlite3_close(db_);
}

// A post reads the B-tree path to its player's row: with a page cache smaller than the file, a
// large board reads pages from the kernel at every post (CPU per post rose 1.75x from 10,000 to
// 10,000,000 players with 64 MiB). The cache is sized to hold the whole file, plus room to grow,
// within 2 GiB (SQLite fills it only as pages are read).
void SqliteStore::sizeCacheToBoard() {
  std::error_code ec;
  auto bytes = std::filesystem::file_size(path_, ec);
  if (ec) return;
  constexpr std::uintmax_t limit = std::uintmax_t(2) << 30;
  std::uintmax_t cache = std::min<std::uintmax_t>(limit, bytes + bytes / 4);
  if (cache > (std::uintmax_t(64) << 20)) exec(("PRAGMA cache_size=-" + std::to_string(cache >> 10)).c_str());
}

void SqliteStore::exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw StoreError(std::string("sqlite: ") + message);
  }
}

void SqliteStore::load() {
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db_, "SELECT count(*), coalesce(max(best_seq), 0) FROM players", -1, &count, nullptr);
  if (count && sqlite3_step(count) == SQLITE_ROW) {
    index_.reserve(static_cast<std::size_t>(sqlite3_column_int64(count, 0)));
    seq_ = static_cast<std::uint64_t>(sqlite3_column_int64(count, 1));
  }
  sqlite3_finalize(count);

  // Rows in sequence order, so that a damaged file with repeated sequence numbers keeps the first
  // holder and gives later ones fresh numbers instead of dropping them from the board.
  sqlite3_stmt* rows = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT device, best, best_seq, level, latest FROM players ORDER BY best_seq", -1,
                         &rows, nullptr) != SQLITE_OK)
    throw StoreError(std::string("cannot read players: ") + sqlite3_errmsg(db_));
  std::uint64_t lastSeq = 0;
  bool first = true;
  std::vector<std::pair<std::string, PlayerRecord>> resequenced;
  int rc;
  while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
    std::string device(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)),
                       static_cast<std::size_t>(sqlite3_column_bytes(rows, 0)));
    PlayerRecord record{sqlite3_column_int64(rows, 1), static_cast<std::uint64_t>(sqlite3_column_int64(rows, 2)),
                        sqlite3_column_int64(rows, 3), sqlite3_column_int64(rows, 4)};
    if (!first && record.bestSeq == lastSeq) {
      record.bestSeq = ++seq_;
      resequenced.emplace_back(device, record);
    } else {
      lastSeq = record.bestSeq;
    }
    first = false;
    index_.put(device, record);
  }
  sqlite3_finalize(rows);
  if (rc != SQLITE_DONE) throw StoreError(std::string("cannot read players: ") + sqlite3_errmsg(db_));
  if (!resequenced.empty()) {
    logLine(LogLevel::warn, "sqlite: gave " + std::to_string(resequenced.size()) + " players fresh tie order");
    exec("BEGIN IMMEDIATE");
    for (auto& [device, record] : resequenced) {
      sqlite3_bind_text(upsert_, 1, device.data(), static_cast<int>(device.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(upsert_, 2, record.best);
      sqlite3_bind_int64(upsert_, 3, static_cast<sqlite3_int64>(record.bestSeq));
      sqlite3_bind_int64(upsert_, 4, record.level);
      sqlite3_bind_int64(upsert_, 5, record.latest);
      sqlite3_bind_int64(upsert_, 6, unixMillis());
      sqlite3_step(upsert_);
      sqlite3_reset(upsert_);
    }
    exec("COMMIT");
  }
}

void SqliteStore::submit(ScorePost post, Done done) { queue_.push(std::move(post), std::move(done)); }

void SqliteStore::writerLoop() {
  std::deque<Pending> batch;
  while (queue_.take(batch, batchLimit_)) {
    bool durable = writeBatch(batch);
    for (auto& pending : batch) pending.done(durable);
    batch.clear();
  }
}

bool SqliteStore::writeBatch(std::deque<Pending>& batch) {
  // Fold the batch over the current board first: one row per player, written once.
  std::unordered_map<std::string_view, PlayerRecord> changed;
  changed.reserve(batch.size());
  std::uint64_t seq = seq_;
  for (auto& pending : batch) {
    const PlayerRecord* current = nullptr;
    auto it = changed.find(pending.post.deviceId);
    if (it != changed.end()) current = &it->second;
    else current = index_.find(pending.post.deviceId);  // only this thread changes the index
    bool usedSeq = false;
    PlayerRecord next = applyPost(current, pending.post, seq + 1, &usedSeq);
    if (usedSeq) ++seq;
    changed[pending.post.deviceId] = next;
  }

  auto fail = [&](const char* what) {
    std::string message = std::string(what) + ": " + sqlite3_errmsg(db_);
    sqlite3_reset(upsert_);
    sqlite3_step(rollback_);
    sqlite3_reset(rollback_);
    logLine(LogLevel::error, "sqlite: " + message);
    std::lock_guard lock(stateMutex_);
    state_ = message;
    return false;
  };

  if (sqlite3_step(begin_) != SQLITE_DONE) {
    sqlite3_reset(begin_);
    return fail("begin failed");
  }
  sqlite3_reset(begin_);
  std::int64_t now = unixMillis();
  for (auto& [device, record] : changed) {
    sqlite3_bind_text(upsert_, 1, device.data(), static_cast<int>(device.size()), SQLITE_STATIC);
    sqlite3_bind_int64(upsert_, 2, record.best);
    sqlite3_bind_int64(upsert_, 3, static_cast<sqlite3_int64>(record.bestSeq));
    sqlite3_bind_int64(upsert_, 4, record.level);
    sqlite3_bind_int64(upsert_, 5, record.latest);
    sqlite3_bind_int64(upsert_, 6, now);
    if (sqlite3_step(upsert_) != SQLITE_DONE) return fail("write failed");
    sqlite3_reset(upsert_);
  }
  sqlite3_clear_bindings(upsert_);
  int rc = sqlite3_step(commit_);
  sqlite3_reset(commit_);
  if (rc != SQLITE_DONE) return fail("commit failed");

  // Applied in slices so that page readers never wait long behind a large batch; every slice is
  // already committed, so a reader can never see anything that is not durable.
  constexpr std::size_t slice = 256;
  auto it = changed.begin();
  while (it != changed.end()) {
    std::unique_lock lock(indexMutex_);
    for (std::size_t n = 0; n < slice && it != changed.end(); ++n, ++it) index_.put(std::string(it->first), it->second);
  }
  seq_ = seq;
  keepLogBounded();
  {
    std::lock_guard lock(checkpointMutex_);
    checkpointDue_ = true;
  }
  std::lock_guard lock(stateMutex_);
  state_ = "ok";
  ++batches_;
  written_ += batch.size();
  return true;
}

BoardView SqliteStore::board(std::string_view deviceId, std::size_t top, std::size_t around) {
  return boardFor(deviceId, top, around, {});
}

// The index changes only after a commit, so a reused top list never shows a post that is not durable.
BoardView SqliteStore::boardFor(std::string_view deviceId, std::size_t top, std::size_t around,
                                const TopStamp& known) {
  std::shared_lock lock(indexMutex_);
  return index_.board(deviceId, top, around, known);
}

std::optional<PlayerRecord> SqliteStore::player(std::string_view deviceId) {
  std::shared_lock lock(indexMutex_);
  const PlayerRecord* record = index_.find(deviceId);
  if (!record) return std::nullopt;
  return *record;
}

StoreHealth SqliteStore::health() {
  StoreHealth health;
  health.backend = "sqlite";
  {
    std::shared_lock lock(indexMutex_);
    health.players = static_cast<std::int64_t>(index_.size());
  }
  std::lock_guard lock(stateMutex_);
  health.state = state_;
  health.ready = state_ == "ok";
  health.batches = batches_;
  health.postsWritten = written_;
  health.logBytes = logBytes_.load();
  return health;
}

int SqliteStore::onWalCommit(void* self, sqlite3*, const char*, int pages) {
  static_cast<SqliteStore*>(self)->logFrames_.store(static_cast<std::uint64_t>(pages));
  return SQLITE_OK;
}

// The checkpointer's PASSIVE passes usually let the log start over by itself, but under a steady
// stream of commits they may never catch up with the writer. Once the log holds half the limit the
// writer folds it in and truncates it itself (nothing else writes meanwhile, so the pass is
// complete); a batch adds at most a quarter of the limit on top, so the file stays under it.
void SqliteStore::keepLogBounded() {
  std::uint64_t bytes = 32 + logFrames_.load() * (pageSize_ + 24);
  if (bytes < logLimit_ / 2) return;
  // Waits for a background pass that is copying pages back, instead of failing with BUSY beside it
  // and letting the log grow past its limit.
  std::lock_guard run(checkpointRun_);
  int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    logFrames_ = 0;
    logBytes_ = 0;
  } else {
    logLine(LogLevel::warn, std::string("sqlite: log checkpoint failed: ") + sqlite3_errmsg(db_));
  }
}

void SqliteStore::checkpointLoop() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    logLine(LogLevel::error, std::string("sqlite: checkpoint connection failed: ") + (db ? sqlite3_errmsg(db) : "?"));
    sqlite3_close(db);
    db = nullptr;
  }
  if (db) {
    sqlite3_busy_timeout(db, 1000);
    // A connection that has never read has not opened the log, and a checkpoint on it does nothing.
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  }
  const std::string logFile = path_ + "-wal";
  std::unique_lock lock(checkpointMutex_);
  while (!checkpointStop_) {
    checkpointWake_.wait_for(lock, std::chrono::milliseconds(200), [&] { return checkpointStop_; });
    std::error_code ec;
    auto size = std::filesystem::file_size(logFile, ec);
    logBytes_ = ec ? 0 : static_cast<std::int64_t>(size);
    if (checkpointStop_ || !checkpointDue_ || !db) continue;
    checkpointDue_ = false;
    lock.unlock();
    // PASSIVE never takes the write lock: commits go on while pages are copied back.
    int logFrames = 0, done = 0;
    int rc;
    {
      std::lock_guard run(checkpointRun_);
      rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &done);
    }
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
      logLine(LogLevel::warn, std::string("sqlite: checkpoint failed: ") + sqlite3_errmsg(db));
    lock.lock();
  }
  lock.unlock();
  sqlite3_close(db);
}

void SqliteStore::close() {
  queue_.close();
  if (writer_.joinable()) writer_.join();
  {
    std::lock_guard lock(checkpointMutex_);
    checkpointStop_ = true;
  }
  checkpointWake_.notify_all();
  if (checkpointer_.joinable()) {
    checkpointer_.join();
    // Fold the log into the database on a clean stop, so the next start reads one file.
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
}

}  // namespace velmora::server

#include "SqliteStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

SqliteStore::SqliteStore(const std::string& path, Sync sync, std::uint64_t logLimit, PostPolicy policy)
    : path_(path), sync_(sync), policy_(policy), logLimit_(logLimit) {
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
    // Commits are not synced by SQLite itself: at sync=full the syncer thread syncs the log after
    // them (one sync for every batch committed meanwhile; see syncLoop), at normal only checkpoints
    // sync. NORMAL still syncs the log's header when the log starts over and syncs both files
    // around every checkpoint, so a synced log holds every commit before it.
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA cache_size=-16384");  // 16 MiB: the B-tree's inner pages of a 10 M board; see mapBoard
    mapBoard();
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
        " updated_ms INTEGER NOT NULL,"
        " key_hash TEXT"
        ") WITHOUT ROWID");
    // A board from before device keys gets the column (no row is rewritten; its players have none).
    {
      sqlite3_stmt* has = nullptr;
      bool present = false;
      if (sqlite3_prepare_v2(db_, "SELECT 1 FROM pragma_table_info('players') WHERE name = 'key_hash'", -1, &has,
                             nullptr) == SQLITE_OK)
        present = sqlite3_step(has) == SQLITE_ROW;
      sqlite3_finalize(has);
      if (!present) exec("ALTER TABLE players ADD COLUMN key_hash TEXT");
    }
    auto prepare = [&](const char* sql, sqlite3_stmt** stmt) {
      if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK)
        throw StoreError(std::string("cannot prepare statement: ") + sqlite3_errmsg(db_));
    };
    prepare(
        "INSERT INTO players (device, best, best_seq, level, latest, updated_ms, key_hash) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
        "ON CONFLICT (device) DO UPDATE SET best = excluded.best, best_seq = excluded.best_seq, "
        "level = excluded.level, latest = excluded.latest, updated_ms = excluded.updated_ms, "
        "key_hash = coalesce(players.key_hash, excluded.key_hash)",
        &upsert_);
    prepare("SELECT key_hash, updated_ms FROM players WHERE device = ?1", &guard_);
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
    sqlite3_finalize(guard_);
    sqlite3_finalize(begin_);
    sqlite3_finalize(commit_);
    sqlite3_finalize(rollback_);
    sqlite3_close(db_);
    throw;
  }
  if (sync_ == Sync::full) openLogForSync();
  writer_ = std::thread([this] { writerLoop(); });
  if (logFile_ >= 0) syncer_ = std::thread([this] { syncLoop(); });
  checkpointer_ = std::thread([this] { checkpointLoop(); });
}

SqliteStore::~SqliteStore() {
  close();
  sqlite3_finalize(upsert_);
  sqlite3_finalize(guard_);
  sqlite3_finalize(begin_);
  sqlite3_finalize(commit_);
  sqlite3_finalize(rollback_);
  sqlite3_close(db_);
  if (logFile_ >= 0) ::close(logFile_);
}

// The board file is mapped into memory, so a page the cache does not hold is a copy from the
// mapping instead of a read call, and the page cache itself stays small: SQLite walks its cache's
// hash table at the end of every commit, which with the whole of a 10,000,000-player file cached
// (550,000 pages) cost more CPU than the commit's own writes. The mapping is twice the file (room
// to grow), at least 256 MiB; SQLite caps it at its build's limit (2 GiB in Debian's), and pages
// past the mapping are read as before. The kernel holds mapped pages once, as its file cache.
void SqliteStore::mapBoard() {
  std::error_code ec;
  auto bytes = std::filesystem::file_size(path_, ec);
  if (ec) bytes = 0;
  std::uintmax_t map = std::max<std::uintmax_t>(bytes * 2, std::uintmax_t(256) << 20);
  exec(("PRAGMA mmap_size=" + std::to_string(map)).c_str());
}

// The log file, opened a second time for the syncer: a sync on any descriptor of a file writes out
// all of it. The log exists from the first read in WAL mode (load) and is only cut back, never
// replaced, while the store's connection is open. Its folder is synced once, so that a log just
// created is found after a power cut.
void SqliteStore::openLogForSync() {
  const std::string logPath = path_ + "-wal";
  logFile_ = ::open(logPath.c_str(), O_RDWR | O_CLOEXEC);
  if (logFile_ < 0) throw StoreError("cannot open " + logPath + ": " + std::strerror(errno));
  std::filesystem::path folder = std::filesystem::path(path_).parent_path();
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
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
  for (;;) {
    {
      // A batch committed while the syncer is busy is synced by its next pass whenever it is
      // committed; waiting until that pass starts lets posts gather into one transaction, instead
      // of many small ones that each rewrite the B-tree's inner pages.
      std::unique_lock lock(flightMutex_);
      flightTaken_.wait(lock, [&] { return flights_.size() == syncing_; });
    }
    if (!queue_.take(batch, batchLimit_)) break;
    auto flight = std::make_shared<Flight>();
    flight->batch.swap(batch);
    if (!writeBatch(*flight)) {
      for (auto& pending : flight->batch) pending.done(false);
      continue;
    }
    if (logFile_ < 0) {
      // sync=normal: the commit is in the log file, which outlives the process.
      finish(*flight, true);
      continue;
    }
    std::lock_guard lock(flightMutex_);
    flights_.push_back(std::move(flight));
    flightReady_.notify_one();
  }
  std::lock_guard lock(flightMutex_);
  flightsClosed_ = true;
  flightReady_.notify_one();
}

// sync=full: commits are synced here, off the writer, so that the next batch is written while the
// previous ones sync. One sync covers every commit made before it started; only then are those
// posts answered and shown on the board.
void SqliteStore::syncLoop() {
  std::unique_lock lock(flightMutex_);
  for (;;) {
    flightReady_.wait(lock, [&] { return flightsClosed_ || !flights_.empty(); });
    if (flights_.empty()) return;
    std::vector<std::shared_ptr<Flight>> synced(flights_.begin(), flights_.end());
    syncing_ = synced.size();
    flightTaken_.notify_one();
    lock.unlock();
    bool durable = ::fdatasync(logFile_) == 0;
    if (!durable) {
      std::string message = std::string("log sync failed: ") + std::strerror(errno);
      logLine(LogLevel::error, "sqlite: " + message);
      std::lock_guard state(stateMutex_);
      state_ = message;
    }
    for (auto& flight : synced) finish(*flight, durable);
    lock.lock();
    // Dropped only once on the board, so the writer always finds their players in one or the other.
    flights_.erase(flights_.begin(), flights_.begin() + static_cast<std::ptrdiff_t>(synced.size()));
    syncing_ = 0;
  }
}

// Shows a committed batch on the board and answers its posts. A batch whose sync failed is still
// in the file, so the board shows it, but its posts are answered as not stored.
void SqliteStore::finish(Flight& flight, bool durable) {
  // Applied in slices so that page readers never wait long behind a large batch.
  constexpr std::size_t slice = 256;
  auto it = flight.changed.begin();
  while (it != flight.changed.end()) {
    std::unique_lock lock(indexMutex_);
    for (std::size_t n = 0; n < slice && it != flight.changed.end(); ++n, ++it) index_.put(it->first, it->second);
  }
  {
    std::lock_guard lock(stateMutex_);
    if (durable) {
      state_ = "ok";
      ++batches_;
      written_ += flight.batch.size() - flight.refused;
    }
  }
  for (auto& pending : flight.batch) pending.done(durable);
}

bool SqliteStore::writeBatch(Flight& flight) {
  // Batches committed but not yet synced are newer than the board: a player is looked up in this
  // batch, then in those (newest first), then on the board.
  std::vector<std::shared_ptr<Flight>> unsynced;
  {
    std::lock_guard lock(flightMutex_);
    unsynced.assign(flights_.rbegin(), flights_.rend());
  }
  auto currentOf = [&](std::string_view device, PlayerRecord& out) {
    for (auto& earlier : unsynced) {
      if (auto it = earlier->changed.find(device); it != earlier->changed.end()) {
        out = it->second;
        return true;
      }
    }
    std::shared_lock lock(indexMutex_);
    const PlayerRecord* record = index_.find(device);
    if (record) out = *record;
    return record != nullptr;
  };

  // Fold the batch over the current board first: one row per player, written once. Each post is
  // checked against its player's key and last post first (what this batch changed, else the file,
  // which holds every earlier commit of this connection); a refused post is answered at once.
  auto& changed = flight.changed;
  changed.reserve(flight.batch.size());
  std::uint64_t seq = seq_;
  std::int64_t now = unixMillis();
  std::unordered_map<std::string_view, Guard> guards;
  for (auto& pending : flight.batch) {
    std::string_view device = pending.post.deviceId;
    auto it = changed.find(device);
    PlayerRecord found;
    const PlayerRecord* current = nullptr;
    if (it != changed.end()) current = &it->second;
    else if (currentOf(device, found)) current = &found;
    auto g = guards.find(device);
    if (g == guards.end()) g = guards.emplace(device, current ? guardOf(device) : Guard{}).first;
    PostResult::Kind verdict = checkPost(current, g->second.keyHash, g->second.updatedMs, pending.post, now, policy_);
    if (verdict != PostResult::stored) {
      pending.done(verdict);
      pending.done = [](PostResult) {};
      ++flight.refused;
      continue;
    }
    g->second.updatedMs = now;
    if (g->second.keyHash.empty() && !pending.post.keyHash.empty()) {
      g->second.keyHash = pending.post.keyHash;
      flight.newKeys[device] = pending.post.keyHash;
    }
    bool usedSeq = false;
    PlayerRecord next = applyPost(current, pending.post, seq + 1, &usedSeq);
    if (usedSeq) ++seq;
    if (it != changed.end()) it->second = next;
    else changed.emplace(device, next);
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

  std::unique_lock gate(writeGate_);
  if (sqlite3_step(begin_) != SQLITE_DONE) {
    sqlite3_reset(begin_);
    return fail("begin failed");
  }
  sqlite3_reset(begin_);
  for (auto& [device, record] : changed) {
    sqlite3_bind_text(upsert_, 1, device.data(), static_cast<int>(device.size()), SQLITE_STATIC);
    sqlite3_bind_int64(upsert_, 2, record.best);
    sqlite3_bind_int64(upsert_, 3, static_cast<sqlite3_int64>(record.bestSeq));
    sqlite3_bind_int64(upsert_, 4, record.level);
    sqlite3_bind_int64(upsert_, 5, record.latest);
    sqlite3_bind_int64(upsert_, 6, now);
    if (auto key = flight.newKeys.find(device); key != flight.newKeys.end())
      sqlite3_bind_text(upsert_, 7, key->second.data(), static_cast<int>(key->second.size()), SQLITE_STATIC);
    else
      sqlite3_bind_null(upsert_, 7);
    if (sqlite3_step(upsert_) != SQLITE_DONE) return fail("write failed");
    sqlite3_reset(upsert_);
  }
  sqlite3_clear_bindings(upsert_);
  int rc = sqlite3_step(commit_);
  sqlite3_reset(commit_);
  if (rc != SQLITE_DONE) return fail("commit failed");
  gate.unlock();

  seq_ = seq;
  keepLogBounded();
  std::lock_guard lock(checkpointMutex_);
  checkpointDue_ = true;
  return true;
}

SqliteStore::Guard SqliteStore::guardOf(std::string_view device) {
  Guard guard;
  sqlite3_bind_text(guard_, 1, device.data(), static_cast<int>(device.size()), SQLITE_STATIC);
  if (sqlite3_step(guard_) == SQLITE_ROW) {
    if (const auto* text = sqlite3_column_text(guard_, 0))
      guard.keyHash.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(guard_, 0)));
    guard.updatedMs = sqlite3_column_int64(guard_, 1);
  }
  sqlite3_reset(guard_);
  sqlite3_clear_bindings(guard_);
  return guard;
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
  int boardFile = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  std::unique_lock lock(checkpointMutex_);
  while (!checkpointStop_) {
    checkpointWake_.wait_for(lock, std::chrono::milliseconds(50), [&] { return checkpointStop_; });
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
      // Under a steady stream of commits a pass never quite catches up, and the log only starts
      // over once everything in it is copied. Past a quarter of the limit, the few frames
      // committed during the pass are copied with the writer held between two transactions
      // (the gate: SQLite's busy wait polls and would rarely find the gap), so the next commit
      // starts the log over. The writer waits for that remainder only, not for the whole copy.
      if (rc == SQLITE_OK && 32 + logFrames_.load() * (pageSize_ + 24) >= logLimit_ / 4) {
        // The passes leave the copied pages to the kernel; writing them out here, before the
        // writer is held, keeps the checkpoint's own sync of the database short. Two rounds: the
        // second copies what came during the first one's sync, leaving a few frames for the last.
        for (int round = 0; round < 2 && rc == SQLITE_OK; ++round) {
          if (boardFile >= 0) ::fdatasync(boardFile);
          rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &done);
        }
        if (boardFile >= 0) ::fdatasync(boardFile);
        std::lock_guard gate(writeGate_);
        rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, &logFrames, &done);
      }
    }
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
      logLine(LogLevel::warn, std::string("sqlite: checkpoint failed: ") + sqlite3_errmsg(db));
    lock.lock();
  }
  lock.unlock();
  if (boardFile >= 0) ::close(boardFile);
  sqlite3_close(db);
}

void SqliteStore::close() {
  queue_.close();
  if (writer_.joinable()) writer_.join();
  if (syncer_.joinable()) syncer_.join();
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

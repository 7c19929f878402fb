#include "SqliteStore.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <random>
#include <unordered_map>
#include <vector>

#include "Log.h"
#include "SqliteCheck.h"

namespace velmora::server {
namespace {

constexpr std::size_t maxBatch = 8192;
// The board is copied to its snapshot in the background whenever an eighth of its players (at least
// kSnapshotEvery) changed since the last copy, so a start after a crash replays at most that much of
// the journal, and the journal stays as short. A board of kSnapshotPlayers or more without a sound
// copy is copied at once; a smaller one reads its table quickly enough and waits for a clean stop.
constexpr std::size_t kSnapshotPlayers = 100000;
constexpr std::uint64_t kSnapshotEvery = 65536;

std::int64_t unixMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path, Sync sync, std::uint64_t logLimit,
                         std::function<void(const std::string&)> onRefused, PostPolicy policy)
    : path_(path), beside_(path), sync_(sync), policy_(policy), onRefused_(std::move(onRefused)), logLimit_(logLimit) {
    std::filesystem::path file(path);
    if (file.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) throw StoreError("cannot create folder " + file.parent_path().string() + ": " + ec.message());
    }
    // Before any connection that can write (even setting the journal mode changes the header): a
    // damaged or foreign file is refused as it is. The integrity check of the whole database
    // (seconds at 10,000,000 players) runs once the board is read, on its own thread, and nothing
    // writes until it has passed (see awaitCheck); pages are answered meanwhile.
    try {
        checkSqliteFiles(path);
        if (inRollbackMode(path)) checkSqliteIntegrity(path);
    } catch (const StoreError&) {
        beside_.restore();
        throw;
    }
    snapshotPath_ = path + "-board";
    nonce_ = (std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        beside_.restore();
        throw StoreError("cannot open " + path + ": " + message);
    }
    try {
        // Until the file is known sound, closing this connection must not fold the log into it.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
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
        // 16 MiB: the B-tree's inner pages of a 10 M board. SQLite walks its cache's hash table at
        // the end of every commit, so a cache of the whole file (550,000 pages at 10 M) costs more CPU
        // than the commit's writes; the rest of the file is read from the kernel's file cache.
        exec("PRAGMA cache_size=-16384");
        exec("PRAGMA wal_autocheckpoint=0");  // see checkpointLoop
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
        batchLimit_ =
            static_cast<std::size_t>(std::clamp<std::uint64_t>(logLimit_ / 4 / (2 * (pageSize_ + 24)), 16, maxBatch));
        try {
            load();
        } catch (const StoreError&) {
            checkSqliteIntegrity(path);  // a damaged file is refused with the check's own message
            throw;
        }
    } catch (...) {
        sqlite3_finalize(upsert_);
        sqlite3_finalize(begin_);
        sqlite3_finalize(commit_);
        sqlite3_finalize(rollback_);
        sqlite3_close(db_);
        beside_.restore();
        throw;
    }
    checker_ = std::thread([this] { checkLoop(); });
    if (sync_ == Sync::full) openLogForSync();
    writer_ = std::thread([this] { writerLoop(); });
    if (logFile_ >= 0) {
        syncer_ = std::thread([this] { syncLoop(); });
        finisher_ = std::thread([this] { finishLoop(); });
    }
    checkpointer_ = std::thread([this] { checkpointLoop(); });
    snapshotter_ = std::thread([this] { snapshotLoop(); });
}

SqliteStore::~SqliteStore() {
    close();
    sqlite3_finalize(upsert_);
    sqlite3_finalize(guard_);
    sqlite3_finalize(setKey_);
    sqlite3_finalize(journal_);
    sqlite3_finalize(trimJournal_);
    sqlite3_finalize(begin_);
    sqlite3_finalize(commit_);
    sqlite3_finalize(rollback_);
    sqlite3_finalize(find_);
    sqlite3_close(reader_);
    sqlite3_close(db_);
    if (logFile_ >= 0) ::close(logFile_);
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

// The board from its snapshot and the journal's batches after it when the journal still holds the
// snapshot's last batch, else from the whole table.
void SqliteStore::load() {
    std::string why;
    if (loadSnapshot(why)) {
        fromSnapshot_ = snapshotCurrent_ = true;
        return;
    }
    if (!why.empty()) logLine(LogLevel::warn, "sqlite: " + why + "; reading the whole table");
    loadTable();
    sqlite3_stmt* last = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT batch, nonce FROM board_journal ORDER BY batch DESC LIMIT 1", -1, &last,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(last) == SQLITE_ROW) {
        onBoard_ = BoardMark{static_cast<std::uint64_t>(sqlite3_column_int64(last, 0)),
                             static_cast<std::uint64_t>(sqlite3_column_int64(last, 1))};
        journalBatch_ = onBoard_.batch;
    }
    sqlite3_finalize(last);
}

// The snapshot holds the board as it was after one batch of the journal; the batches after it are
// read from the journal and put over it. Anything that does not fit (no such batch in this file,
// a damaged snapshot or journal row) leaves the index empty and says why.
bool SqliteStore::loadSnapshot(std::string& why) {
    auto head = readSnapshotHead(snapshotPath_, why);
    if (!head) return false;
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT batch, nonce, records FROM board_journal WHERE batch >= ?1 ORDER BY batch", -1,
                           &rows, nullptr) != SQLITE_OK) {
        why = path_ + " keeps no journal for " + snapshotPath_;
        return false;
    }
    auto fail = [&](std::string message) {
        sqlite3_finalize(rows);
        index_.clear();
        why = std::move(message);
        return false;
    };
    sqlite3_bind_int64(rows, 1, static_cast<sqlite3_int64>(head->mark.batch));
    if (sqlite3_step(rows) != SQLITE_ROW ||
        static_cast<std::uint64_t>(sqlite3_column_int64(rows, 0)) != head->mark.batch ||
        static_cast<std::uint64_t>(sqlite3_column_int64(rows, 1)) != head->mark.nonce)
        return fail(snapshotPath_ + " is not a state of " + path_);
    index_.reserve(static_cast<std::size_t>(head->players));
    index_.beginFill(true);
    if (!fillFromSnapshot(snapshotPath_, index_, why)) return fail(why);
    std::uint64_t maxSeq = head->maxSeq, amended = 0;
    BoardMark last = head->mark;
    int rc;
    while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
        last = BoardMark{static_cast<std::uint64_t>(sqlite3_column_int64(rows, 0)),
                         static_cast<std::uint64_t>(sqlite3_column_int64(rows, 1))};
        const char* at = static_cast<const char*>(sqlite3_column_blob(rows, 2));
        const char* end = at + sqlite3_column_bytes(rows, 2);
        std::string_view device;
        PlayerRecord record;
        while (at < end) {
            if (!readPlayerBytes(at, end, device, record))
                return fail("batch " + std::to_string(last.batch) + " of the journal in " + path_ + " is damaged");
            index_.amend(device, record);
            maxSeq = std::max(maxSeq, record.bestSeq);
            ++amended;
        }
    }
    if (rc != SQLITE_DONE) return fail(std::string("cannot read the journal: ") + sqlite3_errmsg(db_));
    sqlite3_finalize(rows);
    if (!index_.endFill()) {
        why = snapshotPath_ + " is out of order";
        return false;
    }
    seq_ = maxSeq;
    onBoard_ = last;
    journalBatch_ = last.batch;
    trimBelow_ = head->mark.batch;
    changedSince_ = amended;
    logLine(LogLevel::info, "sqlite: " + std::to_string(head->players) + " players read from " + snapshotPath_ +
                                " and " + std::to_string(amended) + " changes after it from the journal");
    return true;
}

// Every row in the table's own order (one pass, no sort in SQLite), then the rank order is built
// once by sorting in memory. Players with the same best and order number (only in a damaged file)
// keep the table's order between them. The pass reads through a mapping of the file on a
// connection of its own, which is closed (and the mapping dropped) once it is done.
void SqliteStore::loadTable() {
    std::error_code ec;
    auto bytes = std::filesystem::file_size(path_, ec);
    if (ec) bytes = 0;
    index_.reserve(static_cast<std::size_t>(bytes / 64));  // a hint: about 56 bytes a row on disk
    sqlite3* scan = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &scan, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::string message = scan ? sqlite3_errmsg(scan) : "out of memory";
        sqlite3_close(scan);
        throw StoreError("cannot read players: " + message);
    }
    sqlite3_exec(scan, ("PRAGMA mmap_size=" + std::to_string(bytes + (64 << 20))).c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(scan, "SELECT device, best, best_seq, level FROM players", -1, &rows, nullptr) !=
        SQLITE_OK) {
        std::string message = sqlite3_errmsg(scan);
        sqlite3_close(scan);
        throw StoreError("cannot read players: " + message);
    }
    std::uint64_t maxSeq = 0;
    index_.beginFill();
    int rc;
    while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
        std::string_view device(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)),
                                static_cast<std::size_t>(sqlite3_column_bytes(rows, 0)));
        PlayerRecord record{sqlite3_column_int64(rows, 1), static_cast<std::uint64_t>(sqlite3_column_int64(rows, 2)),
                            sqlite3_column_int64(rows, 3), 0};
        maxSeq = std::max(maxSeq, record.bestSeq);
        index_.add(device, record);
    }
    std::string message = sqlite3_errmsg(scan);
    sqlite3_finalize(rows);
    sqlite3_close(scan);
    index_.endFill();
    if (rc != SQLITE_DONE) throw StoreError("cannot read players: " + message);
    seq_ = maxSeq;
}

void SqliteStore::submit(ScorePost post, Done done) { queue_.push(std::move(post), std::move(done)); }

// The whole file's integrity check. A damaged file is refused as at start: nothing was written,
// the store takes no post, and onRefused (the server: exit with status 1) is told why.
void SqliteStore::checkLoop() {
    std::string refusal;
    // A check that cannot run (descriptors or memory run out, as under a flood of connections) gives
    // no verdict: it is tried again, writes held meanwhile, and the server goes on answering.
    for (bool reported = false;;) {
        try {
            checkSqliteIntegrity(path_);
        } catch (const IntegrityCheckNotRun& e) {
            if (!reported) logLine(LogLevel::warn, std::string("sqlite: ") + e.what() + "; trying again");
            reported = true;
            for (int i = 0; i < 10 && !checkStop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!checkStop_) continue;
            std::lock_guard lock(checkMutex_);
            check_ = Check::refused;  // stopped with no verdict: nothing is written
            refusal_ = "stopped before the file's check could run";
            checkDone_.notify_all();
            return;
        } catch (const std::exception& e) {
            refusal = e.what();
        }
        break;
    }
    {
        std::lock_guard lock(checkMutex_);
        check_ = refusal.empty() ? Check::passed : Check::refused;
        refusal_ = refusal;
    }
    checkDone_.notify_all();
    if (refusal.empty()) return;
    closeRefused();
    logLine(LogLevel::error, "sqlite: " + refusal);
    {
        std::lock_guard lock(stateMutex_);
        state_ = refusal;
    }
    if (onRefused_) onRefused_(refusal);
}

// A refused file: every connection of the store is closed and the files beside it are put back as
// the start found them. Nothing else uses db_ by now: the writer leaves it alone once the check has
// refused the file, and the checkpointer opens its connection only after a check that passed.
void SqliteStore::closeRefused() {
    {
        std::lock_guard lock(readerMutex_);
        sqlite3_finalize(find_);
        find_ = nullptr;
        sqlite3_close(reader_);
        reader_ = nullptr;
        readerClosed_ = true;
    }
    for (sqlite3_stmt** stmt : {&upsert_, &begin_, &commit_, &rollback_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
    beside_.restore();
}

bool SqliteStore::awaitCheck() {
    std::unique_lock lock(checkMutex_);
    checkDone_.wait(lock, [&] { return check_ != Check::pending; });
    return check_ == Check::passed;
}

void SqliteStore::waitUntilChecked() {
    if (awaitCheck()) return;
    std::lock_guard lock(checkMutex_);
    throw StoreError(refusal_);
}

void SqliteStore::writerLoop() {
    std::deque<Pending> batch;
    // Posts wait in the queue until the file is known sound; a refused file takes none of them.
    bool sound = awaitCheck();
    if (sound) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    if (sound && !prepareKeys()) sound = false;
    if (sound && !prepareJournal()) sound = false;
    if (sound) stampBoardId();
    while (!sound && queue_.take(batch, batchLimit_)) {
        for (auto& pending : batch) pending.done(false);
        batch.clear();
    }
    for (;;) {
        {
            // A batch committed while the syncer is busy is synced by its next pass whenever it is
            // committed; waiting until that pass starts lets posts gather into one transaction, instead
            // of many small ones that each rewrite the B-tree's inner pages.
            std::unique_lock lock(flightMutex_);
            flightTaken_.wait(lock, [&] { return flights_.size() == synced_ + syncing_; });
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
// posts shown on the board and answered, by the finisher, so that the next sync can start at once.
void SqliteStore::syncLoop() {
    std::unique_lock lock(flightMutex_);
    for (;;) {
        flightReady_.wait(lock, [&] { return flightsClosed_ || flights_.size() > synced_; });
        if (flights_.size() == synced_) break;
        std::vector<std::shared_ptr<Flight>> batch(flights_.begin() + static_cast<std::ptrdiff_t>(synced_),
                                                   flights_.end());
        syncing_ = batch.size();
        flightTaken_.notify_one();
        lock.unlock();
        bool durable = ::fdatasync(logFile_) == 0;
        if (!durable) {
            std::string message = std::string("log sync failed: ") + std::strerror(errno);
            errors_.line(LogLevel::error, "sqlite: " + message);
            std::lock_guard state(stateMutex_);
            state_ = message;
        }
        for (auto& flight : batch) flight->durable = durable;
        syncs_.fetch_add(1, std::memory_order_relaxed);
        lock.lock();
        synced_ += batch.size();
        syncing_ = 0;
        flightSynced_.notify_one();
    }
    syncerDone_ = true;
    flightSynced_.notify_one();
}

// Puts synced batches on the board and answers them, oldest first.
void SqliteStore::finishLoop() {
    std::unique_lock lock(flightMutex_);
    for (;;) {
        flightSynced_.wait(lock, [&] { return syncerDone_ || synced_ > 0; });
        if (synced_ == 0) return;
        std::vector<std::shared_ptr<Flight>> batch(flights_.begin(),
                                                   flights_.begin() + static_cast<std::ptrdiff_t>(synced_));
        lock.unlock();
        for (auto& flight : batch) finish(*flight, flight->durable);
        lock.lock();
        // Dropped only once on the board, so the writer always finds their players in one or the other.
        flights_.erase(flights_.begin(), flights_.begin() + static_cast<std::ptrdiff_t>(batch.size()));
        synced_ -= batch.size();
    }
}

// Shows a committed batch on the board and answers its posts. A batch whose sync failed is still
// in the file, so the board shows it, but its posts are answered as not stored.
void SqliteStore::finish(Flight& flight, bool durable) {
    // Applied in slices so that page readers never wait long behind a large batch.
    constexpr std::size_t slice = 256;
    {
        std::lock_guard whole(applyGate_);
        auto it = flight.changed.begin();
        while (it != flight.changed.end()) {
            std::unique_lock lock(indexMutex_);
            for (std::size_t n = 0; n < slice && it != flight.changed.end(); ++n, ++it)
                index_.put(it->first, it->second);
        }
        if (flight.journalBatch != 0) {
            std::unique_lock lock(indexMutex_);
            onBoard_ = BoardMark{flight.journalBatch, nonce_};
        }
        changedSince_ += flight.changed.size();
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
        auto record = index_.find(device);
        if (record) out = *record;
        return record.has_value();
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
        if (it != changed.end())
            current = &it->second;
        else if (currentOf(device, found))
            current = &found;
        auto g = guards.find(device);
        if (g == guards.end()) g = guards.emplace(device, current ? guardOf(device) : Guard{}).first;
        PostResult::Kind verdict =
            checkPost(current, g->second.keyHash, g->second.updatedMs, pending.post, now, policy_);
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
        if (it != changed.end())
            it->second = next;
        else
            changed.emplace(device, next);
    }

    auto fail = [&](const char* what) {
        std::string message = std::string(what) + ": " + sqlite3_errmsg(db_);
        sqlite3_reset(upsert_);
        sqlite3_step(rollback_);
        sqlite3_reset(rollback_);
        errors_.line(LogLevel::error, "sqlite: " + message);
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
        if (sqlite3_step(upsert_) != SQLITE_DONE) return fail("write failed");
        sqlite3_reset(upsert_);
    }
    for (auto& [device, keyHash] : flight.newKeys) {
        sqlite3_bind_text(setKey_, 1, device.data(), static_cast<int>(device.size()), SQLITE_STATIC);
        sqlite3_bind_text(setKey_, 2, keyHash.data(), static_cast<int>(keyHash.size()), SQLITE_STATIC);
        int stepped = sqlite3_step(setKey_);
        sqlite3_reset(setKey_);
        if (stepped != SQLITE_DONE) return fail("write failed");
    }
    sqlite3_clear_bindings(setKey_);
    sqlite3_clear_bindings(upsert_);
    // The batch's players as they now stand, for a start from the snapshot; and a few rows that the
    // latest snapshot holds are let go.
    std::string journaled;
    journaled.reserve(changed.size() * 40);
    for (auto& [device, record] : changed) appendPlayerBytes(journaled, device, record);
    const std::uint64_t batchNo = journalBatch_ + 1;
    sqlite3_bind_int64(journal_, 1, static_cast<sqlite3_int64>(batchNo));
    sqlite3_bind_int64(journal_, 2, static_cast<sqlite3_int64>(nonce_));
    sqlite3_bind_blob(journal_, 3, journaled.data(), static_cast<int>(journaled.size()), SQLITE_STATIC);
    int journaledRc = sqlite3_step(journal_);
    sqlite3_reset(journal_);
    sqlite3_clear_bindings(journal_);
    if (journaledRc != SQLITE_DONE) return fail("write failed");
    const std::uint64_t trimTo = trimBelow_.load();
    bool trimmed = false;
    if (trimmedTo_ < trimTo) {
        sqlite3_bind_int64(trimJournal_, 1, static_cast<sqlite3_int64>(trimTo));
        int trimRc = sqlite3_step(trimJournal_);
        sqlite3_reset(trimJournal_);
        if (trimRc != SQLITE_DONE) return fail("write failed");
        trimmed = sqlite3_changes(db_) < kTrimRows;
    }
    int rc = sqlite3_step(commit_);
    sqlite3_reset(commit_);
    if (rc != SQLITE_DONE) return fail("commit failed");
    gate.unlock();
    journalBatch_ = batchNo;
    flight.journalBatch = batchNo;
    if (trimmed) trimmedTo_ = trimTo;

    seq_ = seq;
    keepLogBounded();
    std::lock_guard lock(checkpointMutex_);
    checkpointDue_ = true;
    return true;
}

// Device keys, once the file is known sound: a board from before them gets the column (no row is
// rewritten; its players have none yet), then the statements that read and set a key.
bool SqliteStore::prepareKeys() {
    sqlite3_stmt* has = nullptr;
    bool present = false;
    if (sqlite3_prepare_v2(db_, "SELECT 1 FROM pragma_table_info('players') WHERE name = 'key_hash'", -1, &has,
                           nullptr) == SQLITE_OK)
        present = sqlite3_step(has) == SQLITE_ROW;
    sqlite3_finalize(has);
    bool ok = present ||
              sqlite3_exec(db_, "ALTER TABLE players ADD COLUMN key_hash TEXT", nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_prepare_v3(db_, "SELECT key_hash, updated_ms FROM players WHERE device = ?1", -1,
                                  SQLITE_PREPARE_PERSISTENT, &guard_, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_prepare_v3(db_, "UPDATE players SET key_hash = ?2 WHERE device = ?1 AND key_hash IS NULL", -1,
                                  SQLITE_PREPARE_PERSISTENT, &setKey_, nullptr) == SQLITE_OK;
    if (!ok) {
        std::string message = std::string("cannot prepare device keys: ") + sqlite3_errmsg(db_);
        logLine(LogLevel::error, "sqlite: " + message);
        std::lock_guard lock(stateMutex_);
        state_ = message;
    }
    return ok;
}

// The journal's table (created once the file is known sound) and its statements.
bool SqliteStore::prepareJournal() {
    bool ok = sqlite3_exec(db_,
                           "CREATE TABLE IF NOT EXISTS board_journal (batch INTEGER PRIMARY KEY, nonce INTEGER NOT "
                           "NULL, records BLOB NOT NULL)",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_prepare_v3(db_, "INSERT INTO board_journal (batch, nonce, records) VALUES (?1, ?2, ?3)", -1,
                                  SQLITE_PREPARE_PERSISTENT, &journal_, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_prepare_v3(db_,
                                  ("DELETE FROM board_journal WHERE batch IN (SELECT batch FROM board_journal WHERE "
                                   "batch < ?1 ORDER BY batch LIMIT " +
                                   std::to_string(kTrimRows) + ")")
                                      .c_str(),
                                  -1, SQLITE_PREPARE_PERSISTENT, &trimJournal_, nullptr) == SQLITE_OK;
    if (!ok) {
        std::string message = std::string("cannot prepare the journal: ") + sqlite3_errmsg(db_);
        logLine(LogLevel::error, "sqlite: " + message);
        std::lock_guard lock(stateMutex_);
        state_ = message;
    }
    return ok;
}

// Copies the board to its snapshot in the background once enough of it changed (see kSnapshotEvery).
void SqliteStore::snapshotLoop() {
    if (!awaitCheck()) return;
    ::unlink((snapshotPath_ + ".tmp").c_str());  // left by a copy that was cut off
    std::unique_lock lock(snapshotMutex_);
    while (!snapshotStop_) {
        snapshotWake_.wait_for(lock, std::chrono::seconds(1), [&] { return snapshotStop_; });
        if (snapshotStop_) break;
        std::size_t players;
        {
            std::shared_lock index(indexMutex_);
            players = index_.size();
        }
        const bool due = snapshotCurrent_ ? changedSince_.load() >= std::max<std::uint64_t>(kSnapshotEvery, players / 8)
                                          : players >= kSnapshotPlayers || changedSince_.load() >= kSnapshotEvery;
        if (!due) continue;
        lock.unlock();
        bool written = writeSnapshot();
        lock.lock();
        snapshotCurrent_ = snapshotCurrent_ || written;
    }
}

// The copy is written by a child process, which holds the board as it was at the fork without
// holding up the posts and pages that change it meanwhile; the store waits for it and learns
// whether it succeeded. The child dies with the store's process.
bool SqliteStore::writeSnapshot() {
    std::lock_guard one(snapshotRun_);
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return false;
    BoardMark mark;
    std::uint64_t changed;
    pid_t child;
    const pid_t self = ::getpid();
    {
        // No batch half on the board: the copy is the board after its mark's batch, exactly.
        std::lock_guard whole(applyGate_);
        std::shared_lock lock(indexMutex_);
        mark = onBoard_;
        changed = changedSince_.load();
        child = mark.batch == 0 ? -1 : ::fork();
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            if (::getppid() != self) ::_exit(1);
            // Nothing of the server's (sockets, the database) stays open in the copy.
            ::close_range(3, static_cast<unsigned>(pipe[1]) - 1, 0);
            ::close_range(static_cast<unsigned>(pipe[1]) + 1, ~0u, 0);
            std::string error;
            try {
                writeBoardSnapshot(snapshotPath_, index_, mark);
                ::_exit(0);
            } catch (const std::exception& e) {
                error = e.what();
            }
            [[maybe_unused]] auto written = ::write(pipe[1], error.data(), error.size());
            ::_exit(1);
        }
    }
    ::close(pipe[1]);
    std::string error;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        error.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    if (mark.batch == 0) return false;
    int status = 0;
    if (child < 0) {
        error = std::string("cannot start it: ") + std::strerror(errno);
    } else {
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    }
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        errors_.line(LogLevel::warn,
                     "sqlite: the board's snapshot was not written: " + (error.empty() ? "the copy failed" : error));
        return false;
    }
    changedSince_ -= changed;
    trimBelow_ = mark.batch;
    return true;
}

// Once per board: a random id in the database header's user version, which every later copy of
// the header carries, in the file and in the log's frames; a log beside another board is told
// apart by it (see checkSqliteFiles). A board from before it gets one at its next start.
void SqliteStore::stampBoardId() {
    sqlite3_stmt* read = nullptr;
    std::int64_t id = -1;
    if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &read, nullptr) == SQLITE_OK &&
        sqlite3_step(read) == SQLITE_ROW)
        id = sqlite3_column_int64(read, 0);
    sqlite3_finalize(read);
    if (id != 0) return;
    std::random_device random;
    std::uint32_t fresh = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(random()) & 0x7fffffff);
    std::lock_guard gate(writeGate_);
    std::string sql = "PRAGMA user_version=" + std::to_string(fresh);
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        logLine(LogLevel::warn, std::string("sqlite: cannot give the board its id: ") + sqlite3_errmsg(db_));
}

SqliteStore::Guard SqliteStore::guardOf(std::string_view device) {
    Guard guard;
    sqlite3_bind_text(guard_, 1, device.data(), static_cast<int>(device.size()), SQLITE_STATIC);
    if (sqlite3_step(guard_) == SQLITE_ROW) {
        if (const auto* text = sqlite3_column_text(guard_, 0))
            guard.keyHash.assign(reinterpret_cast<const char*>(text),
                                 static_cast<std::size_t>(sqlite3_column_bytes(guard_, 0)));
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
BoardView SqliteStore::boardFor(std::string_view deviceId, std::size_t top, std::size_t around, const TopStamp& known) {
    std::shared_lock lock(indexMutex_);
    return index_.board(deviceId, top, around, known);
}

// From the file, since the index keeps no latest score: every committed post, on a connection of
// its own (opened at the first call; only tests and tools ask).
std::optional<PlayerRecord> SqliteStore::player(std::string_view deviceId) {
    std::lock_guard lock(readerMutex_);
    if (readerClosed_) throw StoreError("refused " + path_);
    if (!reader_) {
        if (sqlite3_open_v2(path_.c_str(), &reader_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
                SQLITE_OK ||
            sqlite3_prepare_v2(reader_, "SELECT best, best_seq, level, latest FROM players WHERE device = ?1", -1,
                               &find_, nullptr) != SQLITE_OK) {
            std::string message = reader_ ? sqlite3_errmsg(reader_) : "out of memory";
            sqlite3_close(reader_);
            reader_ = nullptr;
            throw StoreError("cannot read " + path_ + ": " + message);
        }
        sqlite3_busy_timeout(reader_, 5000);
    }
    sqlite3_bind_text(find_, 1, deviceId.data(), static_cast<int>(deviceId.size()), SQLITE_STATIC);
    std::optional<PlayerRecord> record;
    if (sqlite3_step(find_) == SQLITE_ROW)
        record =
            PlayerRecord{sqlite3_column_int64(find_, 0), static_cast<std::uint64_t>(sqlite3_column_int64(find_, 1)),
                         sqlite3_column_int64(find_, 2), sqlite3_column_int64(find_, 3)};
    sqlite3_reset(find_);
    sqlite3_clear_bindings(find_);
    return record;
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
    health.syncs = syncs_.load(std::memory_order_relaxed);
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
    const std::string logFile = path_ + "-wal";
    {
        std::error_code ec;
        auto size = std::filesystem::file_size(logFile, ec);  // the log as the start found it, shown meanwhile
        logBytes_ = ec ? 0 : static_cast<std::int64_t>(size);
    }
    sqlite3* db = nullptr;
    // Nothing to fold in before the file is known sound (nothing is written), and a refused file
    // must be left with no connection that could.
    if (awaitCheck() &&
        sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        logLine(LogLevel::error,
                std::string("sqlite: checkpoint connection failed: ") + (db ? sqlite3_errmsg(db) : "?"));
        sqlite3_close(db);
        db = nullptr;
    }
    if (db) {
        sqlite3_busy_timeout(db, 1000);
        // A connection that has never read has not opened the log, and a checkpoint on it does nothing.
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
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
            // The pages a pass copied start on their way to the disk now, a pass's worth at a time,
            // instead of all at once at the sync before the log starts over: a large write-back queued
            // in front of the log's syncs is what made posts wait tens of milliseconds.
            if (rc == SQLITE_OK && boardFile >= 0) ::sync_file_range(boardFile, 0, 0, SYNC_FILE_RANGE_WRITE);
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
    checkStop_ = true;
    if (checker_.joinable()) checker_.join();
    if (writer_.joinable()) writer_.join();
    if (syncer_.joinable()) syncer_.join();
    if (finisher_.joinable()) finisher_.join();
    {
        std::lock_guard lock(snapshotMutex_);
        snapshotStop_ = true;
    }
    snapshotWake_.notify_all();
    if (snapshotter_.joinable()) snapshotter_.join();
    {
        std::lock_guard lock(checkpointMutex_);
        checkpointStop_ = true;
    }
    checkpointWake_.notify_all();
    if (checkpointer_.joinable()) {
        checkpointer_.join();
        if (!awaitCheck()) return;
        // Fold the log into the database on a clean stop, so the next start reads one file, and
        // copy the board once more if it changed since its last copy.
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        if (onBoard_.batch != 0 && (!snapshotCurrent_ || changedSince_.load() != 0)) {
            try {
                writeBoardSnapshot(snapshotPath_, index_, onBoard_);
                snapshotCurrent_ = true;
                changedSince_ = 0;
            } catch (const StoreError& e) {
                logLine(LogLevel::warn, std::string("sqlite: the board's snapshot was not written: ") + e.what());
            }
        }
    }
}

}  // namespace velmora::server

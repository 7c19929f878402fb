// The embedded backend: one SQLite file in WAL mode, written by a single thread that commits
// every queued post in one transaction (group commit), with the board held in a RankIndex.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>

#include "BoardSnapshot.h"
#include "Log.h"
#include "RankIndex.h"
#include "PostQueue.h"
#include "SqliteCheck.h"
#include "Store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velmora::server {

class SqliteStore final : public Store {
public:
    // full: every commit is synced, so an acknowledged post survives a crash of the machine.
    // normal: the log is synced at checkpoints only; an acknowledged post survives a crash or kill
    // of the process (the operating system still has it) but not a power cut.
    enum class Sync { full, normal };
    static constexpr std::uint64_t defaultLogLimit = 64ull << 20;
    // `logLimit`: the write-ahead log is kept under this size (see keepLogBounded).
    // `onRefused`: called once, from a thread of the store, when the file fails its integrity check
    // (see checkLoop); the store then takes no post. `policy`: what checkPost allows.
    explicit SqliteStore(const std::string& path, Sync sync = Sync::full, std::uint64_t logLimit = defaultLogLimit,
                         std::function<void(const std::string&)> onRefused = {}, PostPolicy policy = {});
    ~SqliteStore() override;

    void submit(ScorePost post, Done done) override;
    BoardView board(std::string_view deviceId, std::size_t top, std::size_t around) override;
    BoardView boardFor(std::string_view deviceId, std::size_t top, std::size_t around, const TopStamp& known) override;
    std::optional<PlayerRecord> player(std::string_view deviceId) override;
    StoreHealth health() override;
    void close() override;
    // Waits for the file's integrity check; throws StoreError with the refusal if it failed.
    void waitUntilChecked();
    // Whether the start read the board from its snapshot (FILE-board) and the journal after it,
    // instead of the whole table.
    bool startedFromSnapshot() const { return fromSnapshot_; }
    // Writes the board's snapshot now (in a child process) and waits for it; false if it failed.
    bool writeSnapshot();

private:
    using Pending = PostQueue::Pending;
    // A committed batch on its way to the board: its posts and each player's new record (keyed by
    // the identifiers in `batch`).
    struct Flight {
        std::deque<Pending> batch;
        std::unordered_map<std::string_view, PlayerRecord> changed;
        std::unordered_map<std::string_view, std::string> newKeys;  // key hashes first stored by this batch
        std::size_t refused = 0;                                    // posts checkPost refused (answered already)
        std::uint64_t journalBatch = 0;                             // its number in the journal (0: none)
        bool durable = false;                                       // set by the syncer
    };
    // What the board file holds beside a player's record: its key hash and its last post's time.
    struct Guard {
        std::string keyHash;
        std::int64_t updatedMs = 0;
    };
    Guard guardOf(std::string_view device);
    bool prepareKeys();
    void stampBoardId();

    void exec(const char* sql);
    void load();
    void loadTable();
    bool loadSnapshot(std::string& why);
    bool prepareJournal();
    void snapshotLoop();
    void checkLoop();
    void closeRefused();
    bool awaitCheck();  // true once the check passed, false once it refused the file
    void openLogForSync();
    void writerLoop();
    bool writeBatch(Flight& flight);
    void syncLoop();
    void finishLoop();
    void finish(Flight& flight, bool durable);
    void checkpointLoop();
    void keepLogBounded();
    static int onWalCommit(void* self, sqlite3* db, const char* name, int pages);

    std::string path_;
    FilesBeside beside_;  // as the start found them; a refused file is left as it was
    Sync sync_;
    PostPolicy policy_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* guard_ = nullptr;   // a player's key hash and last post time
    sqlite3_stmt* setKey_ = nullptr;  // a player's first key hash
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    std::mutex readerMutex_;
    sqlite3* reader_ = nullptr;     // for player(), opened at its first call
    sqlite3_stmt* find_ = nullptr;  // one player's row on reader_
    bool readerClosed_ = false;     // the file was refused: no reader is opened

    mutable std::shared_mutex indexMutex_;
    RankIndex index_;
    std::uint64_t seq_ = 0;  // writer thread only

    // The journal: each committed batch's changed players, in the batch's own transaction, so that a
    // start can read the snapshot and the batches after it instead of the whole table. Rows before
    // the latest snapshot's batch are deleted by the writer, a few a batch.
    std::string snapshotPath_;
    sqlite3_stmt* journal_ = nullptr;      // insert a batch's row
    sqlite3_stmt* trimJournal_ = nullptr;  // delete a few rows before a batch
    // Journal rows deleted at most in one batch: a row of a large batch holds hundreds of kilobytes,
    // whose pages a delete walks, so a few at a time keep each commit short; still more than the one
    // row a batch adds.
    static constexpr int kTrimRows = 4;
    std::uint64_t nonce_ = 0;         // this store's, in every journal row it writes
    std::uint64_t journalBatch_ = 0;  // writer thread: the last batch number written
    std::uint64_t trimmedTo_ = 0;     // writer thread: no row before this is left
    std::atomic<std::uint64_t> trimBelow_{0};
    BoardMark onBoard_;                           // the last batch wholly on the board (indexMutex_)
    std::atomic<std::uint64_t> changedSince_{0};  // players changed on the board since the last snapshot
    bool snapshotCurrent_ = false;                // the snapshot file holds a batch this file still has
    bool fromSnapshot_ = false;
    std::mutex snapshotRun_;  // one copy at a time
    std::mutex applyGate_;    // held while a batch goes on the board, so a copy never holds half of one
    std::mutex snapshotMutex_;
    std::condition_variable snapshotWake_;
    bool snapshotStop_ = false;
    std::thread snapshotter_;

    enum class Check { pending, passed, refused };
    std::mutex checkMutex_;
    std::condition_variable checkDone_;
    Check check_ = Check::pending;
    std::string refusal_;
    std::function<void(const std::string&)> onRefused_;
    std::thread checker_;
    std::atomic<bool> checkStop_{false};  // close(): a check that cannot run stops trying

    PostQueue queue_;
    std::thread writer_;

    // sync=full: committed batches wait here for the syncer (see syncLoop).
    int logFile_ = -1;
    std::mutex flightMutex_;
    std::condition_variable flightReady_;
    std::condition_variable flightTaken_;
    // Committed, oldest first: the first synced_ wait for the finisher, the next syncing_ are being
    // synced, the rest wait for the next sync.
    std::deque<std::shared_ptr<Flight>> flights_;
    std::size_t synced_ = 0;
    std::size_t syncing_ = 0;
    bool flightsClosed_ = false;
    bool syncerDone_ = false;
    std::condition_variable flightSynced_;
    std::thread syncer_;
    std::thread finisher_;
    std::atomic<std::uint64_t> syncs_{0};

    // WAL checkpoints run on their own connection and thread, so the writer never stalls on one.
    std::mutex checkpointMutex_;
    std::mutex checkpointRun_;  // one checkpoint at a time: a second one would fail at once with BUSY
    std::mutex writeGate_;      // held by the writer for a transaction; see checkpointLoop
    std::condition_variable checkpointWake_;
    bool checkpointDue_ = false;
    bool checkpointStop_ = false;
    std::thread checkpointer_;

    std::uint64_t logLimit_;
    std::uint64_t pageSize_ = 1024;
    std::size_t batchLimit_ = 8192;            // posts per transaction; see the constructor
    std::atomic<std::uint64_t> logFrames_{0};  // frames in the log after the last commit (writer's view)
    std::atomic<std::int64_t> logBytes_{0};    // size of the log file, measured off the request threads

    RepeatedLog errors_;  // failed writes and syncs, which repeat with every batch while they last
    std::mutex stateMutex_;
    std::string state_ = "ok";
    std::uint64_t batches_ = 0;
    std::uint64_t written_ = 0;
};

}  // namespace velmora::server

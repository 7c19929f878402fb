// The SQLite board's files: the log kept under its limit by checkpoints that really run, damaged
// or foreign files refused at start without a byte changed, and a backup of a live board.
#include <sqlite3.h>

#include <fstream>
#include <map>
#include <future>
#include <thread>

#include "SqliteCheck.h"
#include "SqliteStore.h"
#include "StoreFixture.h"

using namespace velmora::server;
using namespace velmora::test;
namespace fs = std::filesystem;

namespace {

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

std::uintmax_t sizeOr0(const fs::path& file) {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

void sql(sqlite3* db, const std::string& text) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

constexpr const char* boardTable =
    "CREATE TABLE players (device TEXT PRIMARY KEY NOT NULL, best INTEGER NOT NULL, best_seq INTEGER NOT NULL,"
    " level INTEGER NOT NULL, latest INTEGER NOT NULL, updated_ms INTEGER NOT NULL) WITHOUT ROWID";

// What a kill -9 leaves: a board whose last `commits` transactions (one player each) are only in
// the log. Written by a plain connection that never checkpoints, copied while it is still open.
// `indexAfter`: the log's index (-shm) is copied as it stood after that many commits (none: -1);
// `boardId`: the id in the header's user version, as the store stamps it.
struct Image {
    int commits = 0;
    int indexAfter = -1;
    int boardId = 0;
};
void crashImage(const fs::path& dir, const fs::path& into, Image image) {
    fs::create_directories(dir);
    fs::create_directories(into);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "live.db").c_str(), &db), SQLITE_OK);
    sql(db, "PRAGMA page_size=1024; PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0");
    sql(db, boardTable);
    sql(db, "PRAGMA user_version=" + std::to_string(image.boardId));
    sql(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    for (int i = 0; i < image.commits; ++i) {
        sql(db, "INSERT INTO players VALUES ('p" + std::to_string(i) + "', " + std::to_string(100 + i) + ", " +
                    std::to_string(i + 1) + ", 1, " + std::to_string(100 + i) + ", 0)");
        if (i + 1 == image.indexAfter)
            fs::copy_file(dir / "live.db-shm", into / "board.db-shm", fs::copy_options::overwrite_existing);
    }
    fs::copy_file(dir / "live.db", into / "board.db", fs::copy_options::overwrite_existing);
    fs::copy_file(dir / "live.db-wal", into / "board.db-wal", fs::copy_options::overwrite_existing);
    sqlite3_close(db);
}
void crashImage(const fs::path& dir, const fs::path& into, int commits) { crashImage(dir, into, Image{commits}); }

// Every file in a folder, by name, with its bytes.
std::map<std::string, std::string> folderOf(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) files[entry.path().filename().string()] = bytesOf(entry);
    return files;
}

std::string refusalOf(const fs::path& db) {
    std::promise<bool> answer;
    bool opened = false;
    try {
        // The whole file's check ends after the store has opened: a post sent meanwhile waits, and a
        // refused file takes it not at all.
        SqliteStore store(db.string());
        opened = true;
        store.submit(ScorePost{"late", 5, 1}, [&](bool durable) { answer.set_value(durable); });
        store.waitUntilChecked();
        store.close();
    } catch (const StoreError& e) {
        if (opened) EXPECT_FALSE(answer.get_future().get()) << "a post to a refused file was acknowledged";
        return e.what();
    }
    return "";
}

}  // namespace

TEST(SqliteLog, StaysUnderItsLimitUnderSustainedPosts) {
    ScratchDir scratch("sqlite-log-bound");
    const fs::path db = scratch.path() / "board.db";
    constexpr std::uint64_t limit = 1 << 20;
    SqliteStore store(db.string(), SqliteStore::Sync::normal, limit);
    std::uintmax_t largest = 0;
    std::uint64_t posted = 0;
    // About 40 MB through the log without checkpoints; each round is one or a few commits.
    for (int round = 0; round < 60; ++round) {
        std::vector<ScorePost> posts;
        for (int i = 0; i < 1000; ++i)
            posts.push_back({"player-" + std::to_string((round * 7919 + i * 31) % 20000), round * 1000 + i, 1});
        ASSERT_EQ(StoreTest::postAll(store, posts), posts.size());
        posted += posts.size();
        largest = std::max(largest, sizeOr0(fs::path(db.string() + "-wal")));
    }
    EXPECT_LE(largest, limit) << "the log outgrew its limit";
    EXPECT_GT(sizeOr0(db), 200u * 1024) << "checkpoints never copied the log into the database";
    auto health = StoreTest::healthWhen(store, [](const StoreHealth& h) { return h.logBytes >= 0; });
    EXPECT_GE(health.logBytes, 0);
    EXPECT_LE(health.logBytes, static_cast<std::int64_t>(limit));
    EXPECT_EQ(health.postsWritten, posted);
    store.close();
}

TEST(SqliteLog, BackgroundCheckpointsCopyTheLogIntoTheDatabase) {
    ScratchDir scratch("sqlite-checkpoint");
    const fs::path db = scratch.path() / "board.db";
    SqliteStore store(db.string());  // the default limit is far away: only the background pass runs
    std::vector<ScorePost> posts;
    for (int i = 0; i < 3000; ++i) posts.push_back({"cp-" + std::to_string(i), i, 1});
    ASSERT_EQ(StoreTest::postAll(store, posts), posts.size());
    for (int attempt = 0; attempt < 250 && sizeOr0(db) < 100 * 1024; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(sizeOr0(db), 100u * 1024) << "the database file stayed as it was: the checkpoint did nothing";
    store.close();
}

// Each damaged or foreign file is refused with a message that names the file, the fault and the
// way back, and neither the database nor its log changes by a byte.
TEST(SqliteFiles, DamagedOrForeignFilesAreRefusedUnchanged) {
    ScratchDir scratch("sqlite-damaged");
    struct Case {
        std::string name;
        std::function<void(const fs::path& dir)> make;
        std::string file, fault;  // the file the message names (suffix) and words of its fault
    };
    auto foreign = [](const std::string& schema) {
        return [schema](const fs::path& dir) {
            sqlite3* db = nullptr;
            sqlite3_open((dir / "board.db").c_str(), &db);
            sql(db, schema);
            sqlite3_close(db);
        };
    };
    const Case cases[] = {
        {"other program's tables",
         foreign("CREATE TABLE accounts (id INTEGER, secret TEXT); INSERT INTO accounts VALUES (1, 'x')"), "board.db",
         "another program"},
        {"players of another layout", foreign("CREATE TABLE players (device TEXT, points REAL)"), "board.db",
         "another layout"},
        {"not a database", [](const fs::path& dir) { writeBytes(dir / "board.db", std::string(4096, 'v')); },
         "board.db", "not a SQLite database"},
        {"frame 1 of the log flipped",
         [&](const fs::path& dir) {
             crashImage(scratch.path() / "live1", dir, 20);
             std::string wal = bytesOf(dir / "board.db-wal");
             wal[32 + 24 + 100] ^= 0x01;  // a byte of the first frame's page
             writeBytes(dir / "board.db-wal", wal);
         },
         "board.db-wal", "log frame 1 of"},
        {"log header flipped",
         [&](const fs::path& dir) {
             crashImage(scratch.path() / "live2", dir, 5);
             std::string wal = bytesOf(dir / "board.db-wal");
             wal[12] ^= 0x40;  // the checkpoint sequence, covered by the header checksum
             writeBytes(dir / "board.db-wal", wal);
         },
         "board.db-wal", "header is damaged"},
        {"database page damaged",
         [&](const fs::path& dir) {
             crashImage(scratch.path() / "live3", dir, 300);
             sqlite3* db = nullptr;
             sqlite3_open((dir / "board.db").c_str(), &db);
             sql(db, "PRAGMA wal_checkpoint(TRUNCATE)");
             sqlite3_close(db);
             std::string bytes = bytesOf(dir / "board.db");
             ASSERT_GT(bytes.size(), 4096u);
             for (std::size_t i = 2048 + 8; i < 2048 + 40; ++i) bytes[i] = '\xff';  // cells of a b-tree page
             writeBytes(dir / "board.db", bytes);
         },
         "board.db", "damaged"},
        {"log without its database",
         [&](const fs::path& dir) {
             crashImage(scratch.path() / "live4", dir, 5);
             fs::remove(dir / "board.db");
         },
         "board.db-wal", "without its database"},
        {"log cut at a frame boundary, its index left beside it",
         [&](const fs::path& dir) {
             crashImage(scratch.path() / "live5", dir, Image{30, 30});
             fs::resize_file(dir / "board.db-wal", 32 + 20 * (24 + 1024));  // 20 whole frames of 30
         },
         "board.db-wal", "cut short"},
        {"log emptied, its index left beside it",
         [&](const fs::path& dir) {
             crashImage(scratch.path() / "live6", dir, Image{30, 30});
             fs::resize_file(dir / "board.db-wal", 0);
         },
         "board.db-wal", "records 30 committed frames"},
        {"another board's log beside this one's index",
         [&](const fs::path& dir) {
             crashImage(scratch.path() / "live7", dir, Image{30, 30});
             crashImage(scratch.path() / "live8", scratch.path() / "other8", Image{10, 10});
             fs::copy_file(scratch.path() / "other8" / "board.db-wal", dir / "board.db-wal",
                           fs::copy_options::overwrite_existing);
         },
         "board.db-wal", "not the one its index"},
        {"another board's log, no index",
         [&](const fs::path& dir) {
             crashImage(scratch.path() / "live9", dir, Image{30, -1, 1111});
             crashImage(scratch.path() / "live10", scratch.path() / "other10", Image{300, -1, 2222});
             fs::copy_file(scratch.path() / "other10" / "board.db-wal", dir / "board.db-wal",
                           fs::copy_options::overwrite_existing);
         },
         "board.db-wal", "another board (board id 2222, this database's 1111)"},
        {"database damaged all over",
         [&](const fs::path& dir) {
             crashImage(scratch.path() / "live11", dir, 3000);
             sqlite3* db = nullptr;
             sqlite3_open((dir / "board.db").c_str(), &db);
             sql(db, "PRAGMA wal_checkpoint(TRUNCATE)");
             sqlite3_close(db);
             fs::remove(dir / "board.db-wal");
             fs::remove(dir / "board.db-shm");
             std::string bytes = bytesOf(dir / "board.db");
             for (std::size_t page = 2; page * 1024 < bytes.size(); ++page)
                 for (std::size_t i = page * 1024 + 8; i < page * 1024 + 24; ++i) bytes[i] = '\x7f';
             writeBytes(dir / "board.db", bytes);
         },
         "board.db", "more lines left out"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path dir = scratch.path() / ("case" + std::to_string(n++));
        fs::create_directories(dir);
        c.make(dir);
        const auto before = folderOf(dir);
        std::string message = refusalOf(dir / "board.db");
        EXPECT_NE(message.find((dir / c.file).string() + ":"), std::string::npos) << message;
        EXPECT_NE(message.find(c.fault), std::string::npos) << message;
        EXPECT_NE(message.find(".recover"), std::string::npos) << message;
        EXPECT_NE(message.find("velmora-server backup"), std::string::npos) << message;
        EXPECT_LE(std::count(message.begin(), message.end(), '\n'), 6) << message;
        // No file made (no log, index or journal), and each one there before byte for byte as it was.
        const auto after = folderOf(dir);
        EXPECT_EQ(after.size(), before.size()) << "files beside the refused database were made or removed";
        for (const auto& [name, bytes] : before) {
            auto it = after.find(name);
            EXPECT_TRUE(it != after.end() && it->second == bytes) << name << " was changed";
        }
    }
}

// What a kill -9 really leaves is taken, with its index or without: the whole log; a kill after the
// last commit's frames were written but before the index recorded them; or a last frame cut short
// (that commit was never acknowledged, and its index never recorded it: SQLite drops it).
TEST(SqliteFiles, SoundCrashImagesOpenWithEveryCommit) {
    ScratchDir scratch("sqlite-crash-image");
    struct Case {
        std::string name;
        Image image;
        std::uintmax_t cut;  // bytes cut off the end of the log
        std::int64_t players;
    };
    const Case cases[] = {
        {"whole log, no index", {30}, 0, 30},
        {"whole log and its index", {30, 30, 4242}, 0, 30},
        {"index one commit behind", {30, 29, 4242}, 0, 30},
        {"last frame torn, no index", {30}, 500, 29},
        {"last frame torn, index before it", {30, 29, 4242}, 500, 29},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path dir = scratch.path() / ("case" + std::to_string(n++));
        crashImage(scratch.path() / ("live" + std::to_string(n)), dir, c.image);
        fs::path wal = dir / "board.db-wal";
        fs::resize_file(wal, fs::file_size(wal) - c.cut);
        auto store = openStore("sqlite:" + (dir / "board.db").string());
        EXPECT_EQ(store->health().players, c.players);
        EXPECT_EQ(store->player("p" + std::to_string(c.players - 1))->best, 100 + c.players - 1);
        store->close();
    }
}

// A board gets an id of its own at its first start and keeps it; the crash image of a stamped
// board opens like any other (the kill -9 rounds of ProcessTest run on such boards).
TEST(SqliteFiles, ABoardKeepsTheIdItGetsAtItsFirstStart) {
    ScratchDir scratch("sqlite-board-id");
    const fs::path db = scratch.path() / "board.db";
    auto idOf = [&] {
        sqlite3* c = nullptr;
        sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(c, "PRAGMA user_version", -1, &stmt, nullptr);
        std::int64_t id = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        sqlite3_close(c);
        return id;
    };
    std::int64_t first = 0;
    {
        auto store = openStore("sqlite:" + db.string());
        ASSERT_EQ(StoreTest::postAll(*store, {{"one", 10, 1}}), 1u);
        store->close();
        first = idOf();
    }
    EXPECT_GT(first, 0);
    auto again = openStore("sqlite:" + db.string());
    ASSERT_EQ(StoreTest::postAll(*again, {{"two", 20, 1}}), 1u);
    again->close();
    EXPECT_EQ(idOf(), first);
}

TEST(SqliteFiles, BackupOfALiveBoardIsAConsistentBoard) {
    ScratchDir scratch("sqlite-backup");
    const fs::path db = scratch.path() / "board.db", copy = scratch.path() / "copy.db";
    auto store = openStore("sqlite:" + db.string());
    std::vector<ScorePost> posts;
    for (int i = 0; i < 500; ++i) posts.push_back({"b-" + std::to_string(i), i * 10, 1 + i % 9});
    ASSERT_EQ(StoreTest::postAll(*store, posts), posts.size());
    // Posts keep coming while the copy is taken.
    std::thread more([&] {
        std::vector<ScorePost> later;
        for (int i = 0; i < 2000; ++i) later.push_back({"later-" + std::to_string(i), i, 1});
        StoreTest::postAll(*store, later);
    });
    std::int64_t copied = backupSqliteBoard(db.string(), copy.string());
    more.join();
    EXPECT_GE(copied, 500);
    EXPECT_LE(copied, 2500);
    EXPECT_THROW(backupSqliteBoard(db.string(), copy.string()), StoreError) << "an existing file is overwritten";
    store->close();

    auto restored = openStore("sqlite:" + copy.string());
    EXPECT_EQ(restored->health().players, copied);
    EXPECT_EQ(restored->player("b-499")->best, 4990);
    EXPECT_EQ(restored->player("b-499")->level, 1 + 499 % 9);
    restored->close();
}

// A board written before device keys (no key column) opens: its players keep working without a
// key, the first post with one claims the id, and the claim holds after a reopen.
TEST(SqliteFiles, ABoardFromBeforeDeviceKeysIsMigrated) {
    ScratchDir scratch("sqlite-keys");
    auto path = scratch.path() / "old.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE players (device TEXT PRIMARY KEY NOT NULL, best INTEGER NOT NULL,"
                           " best_seq INTEGER NOT NULL, level INTEGER NOT NULL, latest INTEGER NOT NULL,"
                           " updated_ms INTEGER NOT NULL) WITHOUT ROWID;"
                           "INSERT INTO players VALUES ('veteran', 7000, 1, 5, 6000, 1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    auto submit = [](Store& store, std::int64_t score, const std::string& key) {
        ScorePost p{"veteran", score, 5};
        if (!key.empty()) p.keyHash = deviceKeyHash(key);
        std::promise<PostResult::Kind> done;
        auto result = done.get_future();
        store.submit(p, [&](PostResult r) { done.set_value(r.kind); });
        return result.get();
    };
    const std::string key(48, 'v');
    {
        SqliteStore store(path.string());
        ASSERT_EQ(store.player("veteran")->best, 7000);
        EXPECT_EQ(submit(store, 6500, ""), PostResult::stored);
        EXPECT_EQ(submit(store, 6600, key), PostResult::stored);
        store.close();
    }
    SqliteStore again(path.string());
    EXPECT_EQ(submit(again, 9999, ""), PostResult::forbidden);
    EXPECT_EQ(submit(again, 6700, key), PostResult::stored);
    EXPECT_EQ(again.player("veteran")->latest, 6700);
    again.close();
}

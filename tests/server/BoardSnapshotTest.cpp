// A start from the board's snapshot and the journal after it gives the board that a start from the
// whole table gives, also on what a crash leaves; a snapshot that does not fit its file is left and
// the table read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "SqliteStore.h"
#include "StoreFixture.h"

using namespace velmora::server;
using velmora::test::StoreTest;
namespace fs = std::filesystem;

namespace {

std::vector<ScorePost> randomPosts(std::mt19937_64& rng, int count, int players, std::set<std::string>& devices) {
    std::vector<ScorePost> posts;
    for (int i = 0; i < count; ++i) {
        ScorePost post{"p" + std::to_string(rng() % players), static_cast<std::int64_t>(rng() % 5000),
                       1 + static_cast<std::int64_t>(rng() % 30)};
        devices.insert(post.deviceId);
        posts.push_back(post);
    }
    return posts;
}

// Each player's rank, neighbours and the top list, on `actual` as on `expected`.
void expectSameBoard(Store& expected, Store& actual, const std::set<std::string>& devices) {
    for (const auto& device : devices) {
        BoardView want = expected.board(device, 20, 2), got = actual.board(device, 20, 2);
        ASSERT_EQ(got.playerRank, want.playerRank) << device;
        ASSERT_EQ(got.players, want.players);
        auto same = [&](const std::vector<BoardEntry>& a, const std::vector<BoardEntry>& b) {
            ASSERT_EQ(a.size(), b.size()) << device;
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].deviceId, b[i].deviceId) << device << " row " << i;
                EXPECT_EQ(a[i].best, b[i].best) << device << " row " << i;
                EXPECT_EQ(a[i].level, b[i].level) << device << " row " << i;
            }
        };
        same(got.top, want.top);
        same(got.around, want.around);
    }
}

// The board's files as they are at this moment, as a kill -9 would leave them.
void copyBoard(const fs::path& from, const fs::path& to, bool withSnapshot = true) {
    fs::create_directories(to.parent_path());
    for (const char* suffix : {"", "-wal", "-board"}) {
        if (!withSnapshot && std::string(suffix) == "-board") continue;
        fs::path file = from.string() + suffix;
        if (fs::exists(file)) fs::copy_file(file, to.string() + suffix, fs::copy_options::overwrite_existing);
    }
}

}  // namespace

TEST(BoardSnapshot, AStartAfterACrashReadsTheSnapshotAndTheJournalAfterIt) {
    velmora::test::ScratchDir scratch("snapshot-crash");
    const fs::path live = scratch.path() / "live" / "board.db";
    fs::create_directories(live.parent_path());
    std::mt19937_64 rng(5);
    std::set<std::string> devices;
    SqliteStore store(live.string());
    auto before = randomPosts(rng, 2000, 400, devices);
    ASSERT_EQ(StoreTest::postAll(store, before), before.size());
    ASSERT_TRUE(store.writeSnapshot());
    // After the copy: bests raised, levels changed, new players (p400 and up).
    auto after = randomPosts(rng, 2000, 700, devices);
    after.push_back({"late", 9000, 1});  // the highest order number, in the journal only
    devices.insert("late");
    ASSERT_EQ(StoreTest::postAll(store, after), after.size());

    const fs::path crashed = scratch.path() / "crashed" / "board.db";
    const fs::path fromTable = scratch.path() / "table" / "board.db";
    copyBoard(live, crashed);
    copyBoard(live, fromTable, false);
    SqliteStore restarted(crashed.string());
    EXPECT_TRUE(restarted.startedFromSnapshot());
    expectSameBoard(store, restarted, devices);
    SqliteStore reread(fromTable.string());
    EXPECT_FALSE(reread.startedFromSnapshot());
    expectSameBoard(store, reread, devices);

    // Order numbers go on from the journal's: a player who ties the leader now ranks after them.
    ASSERT_EQ(restarted.board("late", 1, 0).playerRank, 1);
    ASSERT_EQ(StoreTest::postAll(restarted, {{"tie", 9000, 1}}), 1u);
    EXPECT_EQ(restarted.board("tie", 1, 0).playerRank, 2);
    restarted.close();
    reread.close();
    store.close();
}

TEST(BoardSnapshot, ASnapshotThatDoesNotFitItsFileIsLeftAndTheTableRead) {
    velmora::test::ScratchDir scratch("snapshot-unfit");
    // Another board's snapshot, made once: its journal's batches carry another store's nonce.
    const fs::path other = scratch.path() / "other" / "board.db";
    fs::create_directories(other.parent_path());
    {
        SqliteStore store(other.string());
        ASSERT_EQ(StoreTest::postAll(store, {{"x", 1, 1}, {"y", 2, 1}}), 2u);
        store.close();
    }
    struct Case {
        const char* name;
        std::function<void(const fs::path& snapshot)> spoil;
    };
    const std::vector<Case> cases = {
        {"a byte changed",
         [](const fs::path& s) {
             std::fstream f(s, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(static_cast<std::streamoff>(fs::file_size(s) / 2));
             f.put('\x7f');
         }},
        {"cut short", [](const fs::path& s) { fs::resize_file(s, fs::file_size(s) - 9); }},
        {"another board's",
         [&](const fs::path& s) { fs::copy_file(other.string() + "-board", s, fs::copy_options::overwrite_existing); }},
        {"not a snapshot", [](const fs::path& s) { std::ofstream(s, std::ios::trunc) << "hello\n"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = scratch.path() / c.name / "board.db";
        fs::create_directories(path.parent_path());
        std::mt19937_64 rng(9);
        std::set<std::string> devices;
        auto posts = randomPosts(rng, 1500, 300, devices);
        {
            SqliteStore store(path.string());
            ASSERT_EQ(StoreTest::postAll(store, posts), posts.size());
            store.close();  // writes the snapshot
        }
        const fs::path reference = scratch.path() / c.name / "reference.db";
        copyBoard(path, reference, false);
        SqliteStore expected(reference.string());
        c.spoil(path.string() + "-board");
        {
            SqliteStore store(path.string());
            EXPECT_FALSE(store.startedFromSnapshot());
            expectSameBoard(expected, store, devices);
            store.close();  // a sound snapshot again
        }
        SqliteStore store(path.string());
        EXPECT_TRUE(store.startedFromSnapshot());
        expectSameBoard(expected, store, devices);
        store.close();
        expected.close();
    }
}

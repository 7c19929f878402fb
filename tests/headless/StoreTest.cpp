#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/headless/Stores.h"

using namespace vel;
namespace fs = std::filesystem;

namespace {

struct FileStoreTest : ::testing::Test {
    fs::path dir;
    std::string file;
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("velmora-store-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = (dir / "save.json").string();
    }
    static std::string read(const std::string& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void saveBalance(FileStore& s, double balance) {
        Record r = s.open("myScoresObject");
        r.set("balance", balance);
        ASSERT_TRUE(r.save());
    }
};

} // namespace

TEST(MemoryStore, OpenReturnsTheLastSavedCopy) {
    MemoryStore s;
    Record r = s.open("myScoresObject");
    EXPECT_TRUE(r.values().empty());
    r.set("balance", 5000.0);
    EXPECT_TRUE(s.open("myScoresObject").values().empty());  // not saved yet
    EXPECT_TRUE(r.save());
    EXPECT_EQ(s.open("myScoresObject").number("balance"), 5000);
}

TEST_F(FileStoreTest, EveryTypeSurvivesANewProcess) {
    {
        FileStore s(file);
        Record r = s.open("myScoresObject");
        r.set("balance", 1234.5);
        r.set("soundStatus", false);
        r.set("name", std::string("Ünïcode \"quoted\""));
        r.set("lastPlayed", DateTime{1766398542000});
        ASSERT_TRUE(r.save());
    }
    FileStore again(file);
    Record r = again.open("myScoresObject");
    EXPECT_EQ(r.number("balance"), 1234.5);
    EXPECT_EQ(r.boolean("soundStatus"), false);
    EXPECT_EQ(r.text("name"), "Ünïcode \"quoted\"");
    EXPECT_EQ(r.dateTime("lastPlayed"), DateTime{1766398542000});
    EXPECT_FALSE(r.has("diamond"));
    EXPECT_TRUE(again.notes().empty());
}

TEST_F(FileStoreTest, CrashBetweenWriteAndRenameLosesNothingSavedBefore) {
    {
        FileStore s(file);
        saveBalance(s, 100);
        saveBalance(s, 200);
        s.crashBeforeRename = true;
        Record r = s.open("myScoresObject");
        r.set("balance", 300.0);
        EXPECT_FALSE(r.save());  // the process "dies" here
    }
    EXPECT_TRUE(fs::exists(file + ".tmp"));  // the side file was written
    FileStore after(file);
    EXPECT_EQ(after.open("myScoresObject").number("balance"), 200);
    saveBalance(after, 400);  // and the next save goes through normally
    FileStore third(file);
    EXPECT_EQ(third.open("myScoresObject").number("balance"), 400);
}

TEST_F(FileStoreTest, DamagedFileIsKeptAsideAndTheLastGoodCopyUsed) {
    {
        FileStore s(file);
        saveBalance(s, 100);
        saveBalance(s, 200);  // 100 is now the backup
    }
    std::ofstream(file, std::ios::trunc) << "{\"myScoresObject\": {\"balance\": 2";  // torn write
    {
        FileStore s(file);
        EXPECT_EQ(s.open("myScoresObject").number("balance"), 100);
        ASSERT_EQ(s.notes().size(), 2u);
        EXPECT_EQ(s.notes()[0], "kept damaged file as " + file + ".damaged-1");
        EXPECT_EQ(read(file + ".damaged-1"), "{\"myScoresObject\": {\"balance\": 2");
        EXPECT_FALSE(fs::exists(file));  // not overwritten on open
    }
    {
        // Restarted before any new save: still the good copy, the damaged file stays aside.
        FileStore s(file);
        EXPECT_EQ(s.open("myScoresObject").number("balance"), 100);
        saveBalance(s, 150);
    }
    // Damaged a second time: a new name, the first one kept.
    std::ofstream(file, std::ios::trunc) << "not json";
    FileStore s(file);
    EXPECT_EQ(s.open("myScoresObject").number("balance"), 100);
    EXPECT_TRUE(fs::exists(file + ".damaged-1"));
    EXPECT_EQ(read(file + ".damaged-2"), "not json");
}

TEST_F(FileStoreTest, ValuesOfAnUnknownShapeCountAsDamage) {
    for (const char* bad : {"[1,2]", "{\"myScoresObject\": 5}", "{\"myScoresObject\": {\"x\": [1]}}",
                            "{\"myScoresObject\": {\"x\": {\"date\": \"yesterday\"}}}", "{\"myScoresObject\": {\"x\": null}}"}) {
        std::map<std::string, std::map<std::string, Value>> out;
        EXPECT_FALSE(decodeRecords(bad, out)) << bad;
    }
    std::ofstream(file) << "{\"myScoresObject\": {\"x\": null}}";
    FileStore s(file);
    EXPECT_TRUE(s.open("myScoresObject").values().empty());  // no backup: empty, nothing thrown
    EXPECT_TRUE(fs::exists(file + ".damaged-1"));
}

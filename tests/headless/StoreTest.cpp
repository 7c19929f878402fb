#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/headless/Stores.h"

using namespace vel;
namespace fs = std::filesystem;

namespace {

// A literal with its NULs: std::string("a\0b") would stop at the first one.
template <size_t N> std::string bytes(const char (&s)[N]) { return std::string(s, N - 1); }

struct FileStoreTest : ::testing::Test {
    fs::path dir;
    std::string file;
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) /
              ("velmora-store-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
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

}  // namespace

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
        EXPECT_EQ(s.notes()[0], "kept damaged file " + file + " as " + file + ".damaged-1");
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

// A value of a shape the store does not know drops that key alone: the other keys and records
// load, and each dropped key is one note.
TEST_F(FileStoreTest, AValueOfAWrongKindDropsThatKeyAlone) {
    for (const char* bad : {"null", "[1]", "{}", "{\"x\": 1}", "{\"date\": \"yesterday\"}", "{\"date\": 5}",
                            "{\"date\": \"2026-02-30T00:00:00.000\"}", "{\"number\": \"lots\"}",
                            "{\"date\": \"2026-12-22T10:15:42.000\", \"x\": 1}"}) {
        std::string text = std::string(
                               "{\"myScoresObject\": {\"balance\": 900, \"diamond\": 7, \"levelNumber\": 4, "
                               "\"lastPlayed\": ") +
                           bad + "}, \"other\": {\"k\": true}}";
        std::map<std::string, std::map<std::string, Value>> out;
        std::vector<std::string> dropped;
        ASSERT_TRUE(decodeRecords(text, out, &dropped)) << bad;
        auto& r = out["myScoresObject"];
        EXPECT_EQ(r.size(), 3u) << bad;
        EXPECT_EQ(r["balance"], Value(900.0)) << bad;
        EXPECT_EQ(r["levelNumber"], Value(4.0)) << bad;
        EXPECT_EQ(out["other"]["k"], Value(true)) << bad;
        ASSERT_EQ(dropped.size(), 1u) << bad;
        EXPECT_EQ(dropped[0].rfind("record myScoresObject: lastPlayed held ", 0), 0u) << dropped[0];
    }
    // Through the store: kept where it is (not a damaged file), the note names the key and its value.
    std::ofstream(file)
        << "{\"myScoresObject\": {\"balance\": 900, \"diamond\": 7, \"levelNumber\": 4, \"lastPlayed\": null}}";
    FileStore s(file);
    Record r = s.open("myScoresObject");
    EXPECT_EQ(r.number("balance"), 900);
    EXPECT_EQ(r.number("diamond"), 7);
    EXPECT_EQ(r.number("levelNumber"), 4);
    EXPECT_FALSE(r.has("lastPlayed"));
    EXPECT_EQ(s.notes(), std::vector<std::string>{"record myScoresObject: lastPlayed held null; dropped"});
    EXPECT_FALSE(fs::exists(file + ".damaged-1"));
}

// Only a text that is one whole JSON object of records counts; anything after it (a NUL, a second
// value, garbage) makes the file damaged, since what follows may be what was lost.
TEST_F(FileStoreTest, AnythingButOneWholeObjectIsDamage) {
    const std::string good = "{\"myScoresObject\": {\"balance\": 5}}";
    for (const std::string& bad :
         {std::string("[1,2]"), std::string("{\"myScoresObject\": 5}"), std::string(""), good + bytes("\0"),
          good + bytes("\0{\"x\":1}"), bytes("{\"myScoresObject\": {\"balance\": \"a\0b\"}}"), good + "{}", good + " x",
          bytes("\0") + good,
          // Nested 10,000 deep: refused before a tree that deep is built.
          "{\"myScoresObject\": {\"balance\": " + std::string(10000, '[') + std::string(10000, ']') + "}}"}) {
        std::map<std::string, std::map<std::string, Value>> out;
        EXPECT_FALSE(decodeRecords(bad, out)) << bad;
    }
    std::map<std::string, std::map<std::string, Value>> out;
    EXPECT_TRUE(decodeRecords(good + " \n\t", out));  // white space after the text is part of it

    // A NUL after a valid record: the file is kept aside byte for byte and the backup used.
    {
        FileStore s(file);
        saveBalance(s, 100);
        saveBalance(s, 200);
    }
    const std::string withNul = good + bytes("\0the rest");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << withNul;
    FileStore s(file);
    EXPECT_EQ(s.open("myScoresObject").number("balance"), 100);
    EXPECT_EQ(read(file + ".damaged-1"), withNul);
}

// The formats written so far still load: every kind of value, the tagged date and non-finite number.
TEST_F(FileStoreTest, RecordsSavedByEarlierVersionsLoad) {
    std::ofstream(file)
        << "{\n\t\"myScoresObject\": {\n\t\t\"balance\": 1234.5,\n\t\t\"lastPlayed\": {\n\t\t\t\"date\": "
           "\"2025-12-22T10:15:00.000\"\n\t\t},\n\t\t\"notificationStatus\": false,\n\t\t\"odd\": {\"number\": "
           "\"-inf\"},"
           "\n\t\t\"ratedStatus\": \"rated\"\n\t}\n}\n";
    FileStore s(file);
    Record r = s.open("myScoresObject");
    EXPECT_EQ(r.number("balance"), 1234.5);
    EXPECT_EQ(r.dateTime("lastPlayed"), parseIso("2025-12-22T10:15:00.000"));
    EXPECT_EQ(r.boolean("notificationStatus"), false);
    EXPECT_EQ(r.number("odd"), -INFINITY);
    EXPECT_EQ(r.text("ratedStatus"), "rated");
    EXPECT_TRUE(s.notes().empty());
}

// Main file and backup both damaged: both are kept aside, and later saves remove neither.
TEST_F(FileStoreTest, ADamagedBackupIsKeptAsideToo) {
    std::ofstream(file) << "{\"myScoresObject\": {\"balance\": 2";
    std::ofstream(file + ".bak") << "{\"myScoresObject\": {\"bal";
    {
        FileStore s(file);
        EXPECT_TRUE(s.open("myScoresObject").values().empty());
        EXPECT_EQ(s.notes(),
                  (std::vector<std::string>{"kept damaged file " + file + " as " + file + ".damaged-1",
                                            "backup " + file + ".bak is damaged too; starting empty",
                                            "kept damaged file " + file + ".bak as " + file + ".damaged-2"}));
        saveBalance(s, 10);
        saveBalance(s, 20);
        saveBalance(s, 30);
    }
    EXPECT_EQ(read(file + ".damaged-1"), "{\"myScoresObject\": {\"balance\": 2");
    EXPECT_EQ(read(file + ".damaged-2"), "{\"myScoresObject\": {\"bal");
    EXPECT_EQ(FileStore(file).open("myScoresObject").number("balance"), 30);
}

// A save the disk refuses is reported (false, one note for the whole run of failures) and the
// next save writes what the failed ones held.
TEST_F(FileStoreTest, AFailedSaveIsNotedAndRetriedByTheNextSave) {
    FileStore s(file);
    saveBalance(s, 100);
    fs::create_directory(file + ".tmp");  // the side file cannot be created, even by root
    for (double b : {200.0, 300.0}) {
        Record r = s.open("myScoresObject");
        r.set("balance", b);
        EXPECT_FALSE(r.save());
    }
    Record other = s.open("other");
    other.set("k", true);
    EXPECT_FALSE(other.save());
    ASSERT_EQ(s.notes().size(), 1u);
    EXPECT_EQ(s.notes()[0].rfind("could not save " + file + " (cannot create " + file + ".tmp: ", 0), 0u)
        << s.notes()[0];
    EXPECT_EQ(FileStore(file).open("myScoresObject").number("balance"), 100);  // nothing half-written

    fs::remove(file + ".tmp");
    EXPECT_TRUE(s.open("other").save());  // saving another record writes the failed one too
    EXPECT_EQ(s.notes().back(), "saved " + file + " after 3 failed saves");
    FileStore again(file);
    EXPECT_EQ(again.open("myScoresObject").number("balance"), 300);
    EXPECT_EQ(again.open("other").boolean("k"), true);
}

TEST(RecordSave, AFailedSaveCallsTheStoresHandler) {
    MemoryStore s;
    std::vector<std::string> failed;
    s.onSaveFailed = [&](const std::string& name) { failed.push_back(name); };
    Record r = s.open("myScoresObject");
    r.set("balance", 5.0);
    EXPECT_TRUE(r.save());
    s.failSaves = true;
    r.set("balance", 6.0);
    EXPECT_FALSE(r.save());
    EXPECT_EQ(failed, std::vector<std::string>{"myScoresObject"});
    EXPECT_EQ(s.open("myScoresObject").number("balance"), 5);
}

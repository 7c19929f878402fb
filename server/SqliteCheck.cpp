#include "SqliteCheck.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "Store.h"

namespace velmora::server {
namespace {

namespace fs = std::filesystem;

std::string recoveryHint(const std::string& path) {
    return " Nothing was changed. To recover, restore a backup (made with `velmora-server backup`), or salvage what "
           "SQLite can read with: sqlite3 '" +
           path + "' .recover | sqlite3 '" + path + ".recovered' and start on " + path + ".recovered.";
}

[[noreturn]] void refuse(const std::string& file, const std::string& what, const std::string& dbPath) {
    throw StoreError("refusing to open " + file + ": " + what + "." + recoveryHint(dbPath));
}

std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The log's running checksum: pairs of 32-bit words, read in the byte order the log's magic names.
void walChecksum(bool bigEndianWords, const unsigned char* data, std::size_t size, std::uint32_t& s0,
                 std::uint32_t& s1) {
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        std::uint32_t x0, x1;
        if (bigEndianWords) {
            x0 = bigEndian32(data + i);
            x1 = bigEndian32(data + i + 4);
        } else {
            x0 = std::uint32_t{data[i]} | (std::uint32_t{data[i + 1]} << 8) | (std::uint32_t{data[i + 2]} << 16) |
                 (std::uint32_t{data[i + 3]} << 24);
            x1 = std::uint32_t{data[i + 4]} | (std::uint32_t{data[i + 5]} << 8) | (std::uint32_t{data[i + 6]} << 16) |
                 (std::uint32_t{data[i + 7]} << 24);
        }
        s0 += x0 + s1;
        s1 += x1 + s0;
    }
}

// SQLite stops reading its log at the first frame whose checksum fails and silently drops the rest,
// which is right for a write cut short at the end and wrong for damage in the middle: there the
// later frames of the same log (same salts, their own checksums still chaining) hold commits that
// would vanish. Returns what is wrong, or nothing for a sound log.
std::optional<std::string> walFault(const fs::path& wal) {
    std::ifstream in(wal, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 32) return std::nullopt;  // no header yet: SQLite treats it as an empty log
    const unsigned char* h = bytes.data();
    std::uint32_t magic = bigEndian32(h);
    if (magic != 0x377f0682 && magic != 0x377f0683) return "the log header is damaged (bad magic number)";
    bool bigWords = (magic & 1) != 0;
    std::uint32_t pageSize = bigEndian32(h + 8);
    if (pageSize == 1) pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return "the log header is damaged (page size " + std::to_string(pageSize) + ")";
    std::uint32_t s0 = 0, s1 = 0;
    walChecksum(bigWords, h, 24, s0, s1);
    if (s0 != bigEndian32(h + 24) || s1 != bigEndian32(h + 28)) return "the log header is damaged (bad checksum)";
    const std::size_t frameSize = 24 + pageSize;
    const std::size_t frames = (bytes.size() - 32) / frameSize;

    auto frameAt = [&](std::size_t i) { return bytes.data() + 32 + i * frameSize; };
    auto sameLog = [&](const unsigned char* f) { return std::equal(f + 8, f + 16, h + 16); };
    // Whether frame i checks out when its checksum chain starts from (c0, c1).
    auto verifies = [&](std::size_t i, std::uint32_t c0, std::uint32_t c1) {
        const unsigned char* f = frameAt(i);
        if (!sameLog(f) || bigEndian32(f) == 0) return false;
        walChecksum(bigWords, f, 8, c0, c1);
        walChecksum(bigWords, f + 24, pageSize, c0, c1);
        return c0 == bigEndian32(f + 16) && c1 == bigEndian32(f + 20);
    };

    std::size_t firstBad = frames;
    for (std::size_t i = 0; i < frames; ++i) {
        if (!verifies(i, s0, s1)) {
            firstBad = i;
            break;
        }
        s0 = bigEndian32(frameAt(i) + 16);
        s1 = bigEndian32(frameAt(i) + 20);
    }
    for (std::size_t j = firstBad + 1; j < frames; ++j) {
        const unsigned char* previous = frameAt(j - 1);
        if (verifies(j, bigEndian32(previous + 16), bigEndian32(previous + 20))) {
            return "log frame " + std::to_string(firstBad + 1) + " of " + std::to_string(frames) +
                   " is damaged while later frames of the same log are intact, so SQLite would drop the commits after "
                   "it";
        }
    }
    return std::nullopt;
}

struct ReadOnlyDb {
    sqlite3* db = nullptr;
    ReadOnlyDb() = default;
    // Opened for a check: a file that cannot be opened is refused.
    explicit ReadOnlyDb(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            std::string message = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            db = nullptr;
            refuse(path, "cannot be read: " + message, path);
        }
        sqlite3_busy_timeout(db, 5000);
    }
    ~ReadOnlyDb() { sqlite3_close(db); }
};

std::vector<std::string> column(sqlite3* db, const char* sql, std::string& error) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return out;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    return out;
}

}  // namespace

void checkSqliteFiles(const std::string& path) {
    std::error_code ec;
    const fs::path file(path);
    const std::string walPath = path + "-wal";
    auto size = fs::file_size(file, ec);
    bool hasDb = !ec && size > 0;
    if (!hasDb) {
        auto walSize = fs::file_size(walPath, ec);
        if (!ec && walSize > 0)
            refuse(walPath, "a log without its database (the database file is missing or empty)", path);
        return;
    }
    {
        std::array<char, 16> header{};
        std::ifstream in(file, std::ios::binary);
        in.read(header.data(), header.size());
        if (in.gcount() != 16 || std::string(header.data(), 16) != std::string("SQLite format 3\0", 16))
            refuse(path, "not a SQLite database (unknown file header)", path);
    }
    if (auto fault = walFault(walPath)) refuse(walPath, *fault, path);

    ReadOnlyDb ro(path);
    std::string error;
    auto tables = column(ro.db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", error);
    if (!error.empty()) refuse(path, "cannot read its schema: " + error, path);
    bool hasPlayers = std::find(tables.begin(), tables.end(), "players") != tables.end();
    if (!hasPlayers) {
        if (!tables.empty()) refuse(path, "another program's database (tables but no players table)", path);
        return;
    }
    auto columns =
        column(ro.db, "SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || pk FROM pragma_table_info('players')",
               error);
    const std::vector<std::string> expected{"device TEXT 1 1",   "best INTEGER 1 0",   "best_seq INTEGER 1 0",
                                            "level INTEGER 1 0", "latest INTEGER 1 0", "updated_ms INTEGER 1 0"};
    // Boards from before device keys lack the last column; the store adds it when it opens them.
    auto withKeys = expected;
    withKeys.push_back("key_hash TEXT 0 0");
    if (!error.empty() || (columns != expected && columns != withKeys))
        refuse(path, "its players table has another layout", path);
}

void checkSqliteIntegrity(const std::string& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec || size == 0) return;
    ReadOnlyDb ro;
    int rc = sqlite3_open_v2(path.c_str(), &ro.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_CANTOPEN || rc == SQLITE_NOMEM) {
        throw IntegrityCheckNotRun("cannot open " + path +
                                   " for its check: " + (ro.db ? sqlite3_errmsg(ro.db) : "out of memory"));
    }
    if (rc != SQLITE_OK) refuse(path, std::string("cannot be read: ") + sqlite3_errmsg(ro.db), path);
    sqlite3_busy_timeout(ro.db, 5000);
    std::string error;
    auto check = column(ro.db, "PRAGMA quick_check", error);
    int code = sqlite3_errcode(ro.db);
    if (!error.empty() && (code == SQLITE_CANTOPEN || code == SQLITE_NOMEM)) {
        throw IntegrityCheckNotRun("the check of " + path + " could not run: " + error);
    }
    if (!error.empty()) refuse(path, "the check could not run: " + error, path);
    if (check.size() != 1 || check[0] != "ok")
        refuse(path,
               "the database is damaged (quick_check: " + (check.empty() ? std::string("no answer") : check[0]) + ")",
               path);
}

void checkSqliteBoard(const std::string& path) {
    checkSqliteFiles(path);
    checkSqliteIntegrity(path);
}

std::int64_t backupSqliteBoard(const std::string& path, const std::string& destination) {
    std::error_code ec;
    if (fs::exists(destination, ec)) throw StoreError("backup: " + destination + " already exists");
    if (!fs::exists(path, ec)) throw StoreError("backup: " + path + " does not exist");
    ReadOnlyDb ro;
    if (sqlite3_open_v2(path.c_str(), &ro.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        throw StoreError("backup: cannot open " + path + ": " + (ro.db ? sqlite3_errmsg(ro.db) : "out of memory"));
    sqlite3_busy_timeout(ro.db, 10000);
    sqlite3_stmt* vacuum = nullptr;
    // The destination is a bound value, never part of the statement's text.
    int rc = sqlite3_prepare_v2(ro.db, "VACUUM INTO ?1", -1, &vacuum, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(vacuum, 1, destination.c_str(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(vacuum);
    }
    std::string message = sqlite3_errmsg(ro.db);
    sqlite3_finalize(vacuum);
    if (rc != SQLITE_DONE) throw StoreError("backup of " + path + " failed: " + message);

    checkSqliteBoard(destination);
    ReadOnlyDb copy;
    sqlite3_open_v2(destination.c_str(), &copy.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    std::string error;
    auto count = column(copy.db, "SELECT count(*) FROM players", error);
    if (!error.empty() || count.size() != 1)
        throw StoreError("backup: cannot read the copy " + destination + ": " + error);
    return std::stoll(count[0]);
}

}  // namespace velmora::server

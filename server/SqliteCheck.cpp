#include "SqliteCheck.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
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

std::vector<unsigned char> fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the log's index (the -shm file a crashed server leaves) says about the log: how many frames
// were committed and which log they belong to. Only a header SQLite itself would trust is read (both
// copies alike, initialised, checksum right); anything else is no evidence, and SQLite rebuilds it.
struct LogIndex {
    std::uint32_t committedFrames = 0;
    std::uint32_t copiedFrames = 0;  // of those, already copied into the database
    std::array<unsigned char, 8> salts{};
};

std::optional<LogIndex> readLogIndex(const fs::path& shm) {
    constexpr std::size_t headerSize = 48;
    std::vector<unsigned char> bytes;
    {
        std::ifstream in(shm, std::ios::binary);
        if (!in) return std::nullopt;
        bytes.resize(2 * headerSize + 4);  // the two copies of the header, then the checkpoint's progress
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return std::nullopt;
    }
    const unsigned char* h = bytes.data();
    if (!std::equal(h, h + headerSize, h + headerSize)) return std::nullopt;  // a write of it was under way
    // The index is in the machine's own byte order.
    auto word = [&](std::size_t offset) {
        std::uint32_t w;
        std::memcpy(&w, h + offset, 4);
        return w;
    };
    if (word(0) != 3007000 || h[12] != 1) return std::nullopt;  // version, initialised
    std::uint32_t s0 = 0, s1 = 0;
    for (std::size_t i = 0; i < 40; i += 8) {
        s0 += word(i) + s1;
        s1 += word(i + 4) + s0;
    }
    if (s0 != word(40) || s1 != word(44)) return std::nullopt;
    LogIndex index;
    index.committedFrames = word(16);
    index.copiedFrames = word(2 * headerSize);
    std::copy(h + 32, h + 40, index.salts.begin());
    return index;
}

// The board's id, kept in the database header's user version (offset 60) from a board's first
// start on; 0 on boards from before it, or a page not yet stamped.
std::uint32_t boardIdOfPage1(const unsigned char* page) { return bigEndian32(page + 60); }

// SQLite reads its log up to the last commit whose frames check out and silently drops the rest,
// which is right for a write cut short by a crash and wrong otherwise. Refused: damage in the middle
// (the later frames of the same log, same salts and their own checksums still chaining, hold
// commits that would vanish); a log shorter than its index says was committed (cut at a frame
// boundary or lost); a log other than the one its index was written for, or whose pages carry
// another board's id (another board's log left beside this one, which SQLite would lay over it).
// Returns what is wrong, or nothing for a sound log. A kill -9 leaves none of these: the index is
// updated only after a commit's frames are written, and starts over with the log.
std::optional<std::string> walFault(const fs::path& wal, const fs::path& shm, std::uint32_t boardId) {
    std::vector<unsigned char> bytes = fileBytes(wal);
    std::optional<LogIndex> index = readLogIndex(shm);
    if (bytes.size() < 32) {
        // No header yet: SQLite treats it as an empty log. Commits lost with it, unless each was copied.
        if (index && index->committedFrames > index->copiedFrames)
            return "the log is empty or missing, but its index (" + shm.filename().string() + ") records " +
                   std::to_string(index->committedFrames) + " committed frames";
        return std::nullopt;
    }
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
    std::size_t committed = 0;  // frames up to the last commit frame that checks out
    for (std::size_t i = 0; i < frames; ++i) {
        if (!verifies(i, s0, s1)) {
            firstBad = i;
            break;
        }
        s0 = bigEndian32(frameAt(i) + 16);
        s1 = bigEndian32(frameAt(i) + 20);
        if (bigEndian32(frameAt(i) + 4) != 0) committed = i + 1;
    }
    for (std::size_t j = firstBad + 1; j < frames; ++j) {
        const unsigned char* previous = frameAt(j - 1);
        if (verifies(j, bigEndian32(previous + 16), bigEndian32(previous + 20))) {
            return "log frame " + std::to_string(firstBad + 1) + " of " + std::to_string(frames) +
                   " is damaged while later frames of the same log are intact, so SQLite would drop the commits after "
                   "it";
        }
    }
    if (index && index->committedFrames > 0) {
        if (!std::equal(index->salts.begin(), index->salts.end(), h + 16))
            return "the log is not the one its index (" + shm.filename().string() +
                   ") was written for: another database's log, or an older one";
        if (committed < index->committedFrames)
            return "the log ends after " + std::to_string(committed) + " committed frames, but its index (" +
                   shm.filename().string() + ") records " + std::to_string(index->committedFrames) +
                   ": it was cut short and the commits after it are gone";
    }
    if (boardId != 0) {
        for (std::size_t i = 0; i < committed; ++i) {
            const unsigned char* f = frameAt(i);
            if (bigEndian32(f) != 1) continue;
            std::uint32_t logId = boardIdOfPage1(f + 24);
            if (logId != 0 && logId != boardId)
                return "the log belongs to another board (board id " + std::to_string(logId) + ", this database's " +
                       std::to_string(boardId) + ")";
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

// The first lines of quick_check's answer (a row may hold many lines; a badly damaged file gives
// a hundred), and how many were left out: enough to see what is wrong without burying the way back.
std::string checkReport(const std::vector<std::string>& rows, const std::string& path) {
    constexpr std::size_t shown = 5;
    std::vector<std::string> lines;
    for (const auto& row : rows) {
        std::size_t from = 0;
        for (std::size_t end; (end = row.find('\n', from)) != std::string::npos; from = end + 1)
            if (end > from) lines.push_back(row.substr(from, end - from));
        if (from < row.size()) lines.push_back(row.substr(from));
    }
    if (lines.empty()) return "quick_check gave no answer";
    std::string out = "quick_check says:";
    for (std::size_t i = 0; i < std::min(shown, lines.size()); ++i) out += "\n  " + lines[i];
    if (lines.size() > shown)
        out += "\n  (" + std::to_string(lines.size() - shown) + " more lines left out; see them all with: sqlite3 '" +
               path + "' 'PRAGMA quick_check')";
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
    std::uint32_t boardId = 0;
    {
        std::array<unsigned char, 100> header{};
        std::ifstream in(file, std::ios::binary);
        in.read(reinterpret_cast<char*>(header.data()), header.size());
        if (in.gcount() < 16 || std::memcmp(header.data(), "SQLite format 3\0", 16) != 0)
            refuse(path, "not a SQLite database (unknown file header)", path);
        if (in.gcount() == 100) boardId = boardIdOfPage1(header.data());
    }
    // Read before any connection: the first one to open the board rebuilds the index from the log.
    if (auto fault = walFault(walPath, path + "-shm", boardId)) refuse(walPath, *fault, path);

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

bool inRollbackMode(const std::string& path) {
    std::array<unsigned char, 20> header{};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    // The file format's write and read versions: 1 for a rollback journal, 2 for WAL.
    return in.gcount() == 20 && std::memcmp(header.data(), "SQLite format 3\0", 16) == 0 &&
           (header[18] == 1 || header[19] == 1);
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
        refuse(path, "the database is damaged; " + checkReport(check, path), path);
}

namespace {

// Whether another process holds a lock on the file (SQLite keeps one on the log's index while a
// connection is open). This process's own locks are not reported, which is what is wanted here.
bool lockedByAnotherProcess(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    bool locked = ::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

}  // namespace

FilesBeside::FilesBeside(const std::string& path) : database_(path) {
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        Kept kept;
        kept.path = path + suffix;
        kept.isIndex = std::string_view(suffix) == "-shm";
        std::error_code ec;
        kept.existed = fs::exists(fs::symlink_status(kept.path, ec));
        // An index is a few pages (32 KiB per 4,096 frames of log); a larger one is left as it becomes.
        if (kept.existed && kept.isIndex && fs::file_size(kept.path, ec) <= (16u << 20) && !ec) {
            auto bytes = fileBytes(kept.path);
            kept.bytes = std::string(bytes.begin(), bytes.end());
        }
        files_.push_back(std::move(kept));
    }
}

void FilesBeside::restore() const {
    if (lockedByAnotherProcess(database_ + "-shm") || lockedByAnotherProcess(database_)) return;
    for (const auto& kept : files_) {
        std::error_code ec;
        bool there = fs::exists(fs::symlink_status(kept.path, ec));
        if (!kept.existed) {
            // Made by this start: an index is rebuilt from the log by whoever opens it next.
            if (there && (kept.isIndex || fs::file_size(kept.path, ec) == 0)) fs::remove(kept.path, ec);
            continue;
        }
        if (!kept.bytes) continue;
        auto now = fileBytes(kept.path);
        if (there && std::equal(now.begin(), now.end(), kept.bytes->begin(), kept.bytes->end())) continue;
        std::ofstream out(kept.path, std::ios::binary | std::ios::trunc);
        out.write(kept.bytes->data(), static_cast<std::streamsize>(kept.bytes->size()));
    }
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

// Checks of a SQLite board file before the server writes to it, and a consistent copy of a live one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Store.h"

namespace velmora::server {

// Throws StoreError when the database at `path` or its write-ahead log is damaged or is not a board:
// a foreign or broken file header, a log frame damaged while later frames of the same log are
// intact, a log shorter than its index (-shm) records or not the one the index was written for, a
// log whose pages carry another board's id, a failed `PRAGMA quick_check`, or a `players` table of
// another layout. The message names the file, what is wrong and how to recover. A missing or empty
// file passes (a new board).
void checkSqliteBoard(const std::string& path);
// The two halves of checkSqliteBoard: the files' headers, the log and the table's layout (quick:
// the log is at most its limit), and `PRAGMA quick_check` over the whole database (about 0.17 s
// per million players), which may run beside other readers.
void checkSqliteFiles(const std::string& path);
void checkSqliteIntegrity(const std::string& path);
// Whether the file is a database in rollback-journal mode (a backup, or a file `.recover` wrote):
// opening it for writing turns it over to WAL, which rewrites its header, so it is checked whole
// first. False for a missing or empty file and for one in WAL mode.
bool inRollbackMode(const std::string& path);
// Thrown by checkSqliteIntegrity when the check could not run at all (no descriptor or memory to
// open the file with): no verdict on the file, so the caller may try again.
struct IntegrityCheckNotRun : StoreError {
    using StoreError::StoreError;
};

// The files SQLite keeps beside a database (its log, the log's index, a rollback journal) as they
// were when a start began, so that a refused start leaves the folder as it found it.
class FilesBeside {
public:
    explicit FilesBeside(const std::string& path);
    // Call once every connection of this process to the database is closed. Removes what was not
    // there before (a log or journal only while it is empty: one with content is never dropped) and
    // writes the index back as it was. Does nothing while another process has the database open.
    void restore() const;

private:
    struct Kept {
        std::string path;
        bool existed = false;
        bool isIndex = false;
        std::optional<std::string> bytes;  // the index's bytes
    };
    std::string database_;
    std::vector<Kept> files_;
};

// Writes a consistent copy of the board at `path` to `destination` (which must not exist) with
// `VACUUM INTO`, safe while a server is writing; checks the copy and returns its number of players.
std::int64_t backupSqliteBoard(const std::string& path, const std::string& destination);

}  // namespace velmora::server

// Persistent stores of the headless platform: in memory (each run starts empty) and in a file, saved
// atomically and recovering from a damaged file without losing the last good copy.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Services.h"

namespace vel {

class MemoryStore : public Store {
public:
    Record open(const std::string& name) override;
    bool save(const Record& record) override;
    // Writes one value directly, as if a previous run had saved it.
    void put(const std::string& record, const std::string& key, Value v);
    void clear(const std::string& record);
    size_t saves() const { return saves_; }
    // Test hook: saves fail (as on a device whose storage refuses writes) and change nothing.
    bool failSaves = false;

private:
    std::map<std::string, std::map<std::string, Value>> records_;
    size_t saves_ = 0;
};

// All records in one JSON file. save() writes FILE.tmp, flushes it to disk and renames it over FILE,
// after keeping the previous good file as FILE.bak; so a crash at any point leaves the last complete
// save readable. A file that cannot be read is kept aside as FILE.damaged-N and the store starts from
// FILE.bak (or empty when there is none, or when the backup is damaged too: it is kept aside the same
// way). A value of an unknown shape drops that key alone. A failed save is noted once and retried by
// every later save (each writes the whole file).
class FileStore : public Store {
public:
    explicit FileStore(std::string path);
    Record open(const std::string& name) override;
    bool save(const Record& record) override;
    void put(const std::string& record, const std::string& key, Value v);  // and saves
    void clear(const std::string& record);                                 // and saves
    const std::string& path() const { return path_; }
    // Forgets what is in memory and reads the file again on next use, as a new process would.
    void reload();
    // Reads the file now (otherwise the first open does).
    void load();
    // What the store found and did, for the debug log: keys dropped while loading, damaged files
    // kept aside, the backup used, a save that failed and the first one that worked again.
    const std::vector<std::string>& notes() {
        load();
        return notes_;
    }
    // Called with each note as it is made.
    std::function<void(const std::string&)> onNote;

    // Test hook: the next saves write the side file and then stop, as a process killed between the
    // write and the rename would.
    bool crashBeforeRename = false;
    // Test hook: saves fail as a refused write would (noted, retried by the next save).
    bool failSaves = false;

private:
    void note(const std::string& line);
    bool readInto(const std::string& file);
    bool keepAside(const std::string& file);
    bool writeAll();
    std::string tryWrite();  // "" when saved, else why not
    std::string path_;
    bool loaded_ = false;
    std::map<std::string, std::map<std::string, Value>> records_;
    std::vector<std::string> notes_;
    std::vector<std::string> unkept_;  // damaged files that could not be moved aside yet
    int failedSaves_ = 0;              // saves failed in a row
};

// The file format, shared with tests: {"recordName": {"key": 5000, "when": {"date": "2026-..."}}}.
// decode fails on a text that is not one whole JSON object of objects; a value of an unknown shape
// only drops its key, with a line in dropped ("record NAME: KEY held null; dropped").
std::string encodeRecords(const std::map<std::string, std::map<std::string, Value>>& records);
bool decodeRecords(const std::string& text, std::map<std::string, std::map<std::string, Value>>& out,
                   std::vector<std::string>* dropped = nullptr);

}  // namespace vel

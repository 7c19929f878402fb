// Persistent stores of the headless platform: in memory (each run starts empty) and in a file, saved
// atomically and recovering from a damaged file without losing the last good copy.
#pragma once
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

private:
    std::map<std::string, std::map<std::string, Value>> records_;
    size_t saves_ = 0;
};

// All records in one JSON file. save() writes FILE.tmp, flushes it to disk and renames it over FILE,
// after keeping the previous good file as FILE.bak; so a crash at any point leaves the last complete
// save readable. A file that cannot be read is kept aside as FILE.damaged-N and the store starts from
// FILE.bak (or empty when there is none).
class FileStore : public Store {
public:
    explicit FileStore(std::string path);
    Record open(const std::string& name) override;
    bool save(const Record& record) override;
    void put(const std::string& record, const std::string& key, Value v);  // and saves
    void clear(const std::string& record);                                 // and saves
    const std::string& path() const { return path_; }
    // Forgets what is in memory and reads the file again on next use, as a new process would.
    void reload() {
        loaded_ = false;
        records_.clear();
        notes_.clear();
    }
    // What loading found ("kept damaged file as ...", "started from ...bak"), for the debug log.
    const std::vector<std::string>& notes() { load(); return notes_; }

    // Test hook: the next saves write the side file and then stop, as a process killed between the
    // write and the rename would.
    bool crashBeforeRename = false;

private:
    void load();
    bool writeAll();
    std::string path_;
    bool loaded_ = false;
    std::map<std::string, std::map<std::string, Value>> records_;
    std::vector<std::string> notes_;
};

// The file format, shared with tests: {"recordName": {"key": 5000, "when": {"date": "2026-..."}}}.
std::string encodeRecords(const std::map<std::string, std::map<std::string, Value>>& records);
bool decodeRecords(const std::string& text, std::map<std::string, std::map<std::string, Value>>& out);

} // namespace vel

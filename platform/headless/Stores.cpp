/*
 * Keeps named records as key-to-value maps, either purely in memory or mirrored to one JSON text
 * on disk. In the file-backed store, reads and edits go through load(), which fills the map once,
 * and each change then goes through writeAll() and tryWrite(), which encode the whole map again.
 * The decoder hands over its result only when the entire text was accepted, so a failed read
 * leaves the map as it was and load() can go on to the backup. Damaged files that could not be
 * moved stay on a list that blocks writing until they are moved.
 */
#include "platform/headless/Stores.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace vel {

namespace fs = std::filesystem;
using json = nlohmann::json;

// --- memory ------------------------------------------------------------------------------------

Record MemoryStore::open(const std::string& name) {
    Record r(this, name);
    auto it = records_.find(name);
    if (it != records_.end()) r.values() = it->second;
    return r;
}

bool MemoryStore::save(const Record& record) {
    // Refusing before the assignment leaves both the stored record and the save count untouched.
    if (failSaves) return false;
    records_[record.name()] = record.values();
    ++saves_;
    return true;
}

void MemoryStore::put(const std::string& record, const std::string& key, Value v) {
    // Absent means removal: the key is erased rather than stored with an empty value.
    if (std::holds_alternative<Absent>(v))
        records_[record].erase(key);
    else
        records_[record][key] = std::move(v);
}

void MemoryStore::clear(const std::string& record) { records_[record].clear(); }

// --- format ------------------------------------------------------------------------------------

namespace {
const JsonTags kFileTags{"date", "number"};
}

std::string encodeRecords(const std::map<std::string, std::map<std::string, Value>>& records) {
    json out = json::object();
    for (auto& [name, values] : records) {
        json r = json::object();
        for (auto& [key, v] : values) r[key] = valueToJson(v, kFileTags);
        out[name] = std::move(r);
    }
    // The replace handler substitutes invalid UTF-8 in a string; the default handler would throw
    // and abort the save.
    return out.dump(1, '\t', false, json::error_handler_t::replace) + "\n";
}

bool decodeRecords(const std::string& text, std::map<std::string, std::map<std::string, Value>>& out,
                   std::vector<std::string>* dropped) {
    json j;
    if (!parseJsonText(text, j) || !j.is_object()) return false;
    // Filled separately and moved into out at the end, so a failure halfway through leaves both
    // out and dropped unchanged.
    std::map<std::string, std::map<std::string, Value>> result;
    std::vector<std::string> lines;
    for (auto& [name, r] : j.items()) {
        std::vector<std::string> keys;
        if (!valuesFromJson(r, kFileTags, result[name], keys)) return false;
        for (auto& k : keys) lines.push_back("record " + name + ": " + k);
    }
    out = std::move(result);
    if (dropped) dropped->insert(dropped->end(), lines.begin(), lines.end());
    return true;
}

// --- file --------------------------------------------------------------------------------------

namespace {

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream buf;
    buf << in.rdbuf();
    out = buf.str();
    // An empty file counts as read, with empty text; whether that is acceptable is left to the
    // decoder.
    return !in.bad();
}

// Writes and flushes a file to the disk; the reason when it could not.
std::string writeDurably(const std::string& path, const std::string& data) {
    auto failed = [&](const char* what) { return std::string(what) + " " + path + ": " + std::strerror(errno); };
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return failed("cannot create");
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            // The message is built before close(), which may overwrite errno.
            std::string why = failed("cannot write");
            ::close(fd);
            return why;
        }
        // write() may take fewer bytes than asked: with 10 bytes to go and 4 written, the next
        // pass starts at offset 4 and asks for 6.
        done += size_t(n);
    }
    if (::fsync(fd) != 0) {
        std::string why = failed("cannot flush");
        ::close(fd);
        return why;
    }
    return ::close(fd) == 0 ? "" : failed("cannot close");
}

// A rename lives in the directory, so the directory needs its own flush to survive a power loss.
// Failure is ignored because the new file is already in place.
void syncDirectory(const std::string& file) {
    fs::path dir = fs::path(file).parent_path();
    if (dir.empty()) dir = ".";
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

FileStore::FileStore(std::string path) : path_(std::move(path)) {}

void FileStore::note(const std::string& line) {
    notes_.push_back(line);
    if (onNote) onNote(line);
}

void FileStore::reload() {
    loaded_ = false;
    records_.clear();
    notes_.clear();
    unkept_.clear();
    failedSaves_ = 0;
}

bool FileStore::readInto(const std::string& file) {
    std::string text;
    std::vector<std::string> dropped;
    if (!readFile(file, text) || !decodeRecords(text, records_, &dropped)) return false;
    for (auto& line : dropped) note(line);
    return true;
}

bool FileStore::keepAside(const std::string& file) {
    // A fresh name every time: an earlier damaged copy is never overwritten.
    std::error_code ec;
    std::string aside;
    for (int n = 1;; ++n) {
        aside = path_ + ".damaged-" + std::to_string(n);
        // If damaged-1 and damaged-2 exist, the loop stops at damaged-3.
        if (!fs::exists(aside, ec)) break;
    }
    fs::rename(file, aside, ec);
    if (ec) {
        // Each save tries the move again, so the list check keeps a repeated failure from adding
        // the same note every time.
        if (std::find(unkept_.begin(), unkept_.end(), file) == unkept_.end()) {
            unkept_.push_back(file);
            note("could not move damaged file " + file + ": " + ec.message());
        }
        return false;
    }
    // This changes unkept_ while tryWrite() is working through it, which is why that loop runs
    // over a copy.
    std::erase(unkept_, file);
    note("kept damaged file " + file + " as " + aside);
    return true;
}

void FileStore::load() {
    if (loaded_) return;
    // Set before any reading, so an onNote handler that calls notes() or open() during loading
    // returns here instead of recursing.
    loaded_ = true;
    std::error_code ec;
    if (fs::exists(path_, ec)) {
        if (readInto(path_)) return;
        // The result can be ignored: a failed move leaves the path in unkept_, and tryWrite()
        // deals with it before writing.
        keepAside(path_);
    }
    std::string bak = path_ + ".bak";
    if (!fs::exists(bak, ec)) return;
    if (readInto(bak)) {
        note("started from " + bak);
        return;
    }
    note("backup " + bak + " is damaged too; starting empty");
    keepAside(bak);
}

Record FileStore::open(const std::string& name) {
    load();
    Record r(this, name);
    auto it = records_.find(name);
    if (it != records_.end()) r.values() = it->second;
    return r;
}

bool FileStore::save(const Record& record) {
    load();
    // Memory changes even if the write then fails, so open() returns the new values and the next
    // successful write includes them.
    records_[record.name()] = record.values();
    return writeAll();
}

bool FileStore::writeAll() {
    // Every save writes every record, so a save that failed is retried by the next one.
    std::string why = tryWrite();
    // The simulated kill is neither noted nor counted as a failed save, since a dead process could
    // do neither.
    if (why == "crash") return false;
    if (!why.empty()) {
        // Only the first failure in a row is noted; after three failures, the next success reports
        // 3 and resets the count.
        if (++failedSaves_ == 1) note("could not save " + path_ + " (" + why + "); trying again at the next save");
        return false;
    }
    if (failedSaves_ > 0) note("saved " + path_ + " after " + std::to_string(failedSaves_) + " failed saves");
    failedSaves_ = 0;
    return true;
}

std::string FileStore::tryWrite() {
    // A damaged file that could not be kept aside yet is never replaced or removed.
    for (auto pending = unkept_; const auto& file : pending)
        if (!keepAside(file)) return "damaged file " + file + " not kept aside yet";
    if (failSaves) return "saves refused";
    std::string tmp = path_ + ".tmp";
    if (std::string why = writeDurably(tmp, encodeRecords(records_)); !why.empty()) return why;
    if (crashBeforeRename) return "crash";
    std::error_code ec;
    // Keep the current good file as the backup: a hard link costs nothing and is atomic.
    std::string bak = path_ + ".bak";
    // When the damaged main file has been moved aside, nothing exists here and the backup that
    // load() started from stays untouched.
    if (fs::exists(path_, ec)) {
        // A hard link cannot be created over an existing name, so the old backup goes first; the
        // main file is still in place meanwhile.
        fs::remove(bak, ec);
        fs::create_hard_link(path_, bak, ec);
        if (ec) fs::copy_file(path_, bak, fs::copy_options::overwrite_existing, ec);
    }
    // The rename repoints only the main name, so a backup linked to the old file keeps the old
    // contents.
    fs::rename(tmp, path_, ec);
    if (ec) return "cannot rename " + tmp + ": " + ec.message();
    syncDirectory(path_);
    return "";
}

void FileStore::put(const std::string& record, const std::string& key, Value v) {
    load();
    if (std::holds_alternative<Absent>(v))
        records_[record].erase(key);
    else
        records_[record][key] = std::move(v);
    writeAll();
}

void FileStore::clear(const std::string& record) {
    load();
    records_[record].clear();
    writeAll();
}

}  // namespace vel

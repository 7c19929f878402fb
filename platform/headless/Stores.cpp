#include "platform/headless/Stores.h"

#include <cmath>
#include <cstdio>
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
    records_[record.name()] = record.values();
    ++saves_;
    return true;
}

void MemoryStore::put(const std::string& record, const std::string& key, Value v) {
    if (std::holds_alternative<Absent>(v))
        records_[record].erase(key);
    else
        records_[record][key] = std::move(v);
}

void MemoryStore::clear(const std::string& record) { records_[record].clear(); }

// --- format ------------------------------------------------------------------------------------

std::string encodeRecords(const std::map<std::string, std::map<std::string, Value>>& records) {
    json out = json::object();
    for (auto& [name, values] : records) {
        json r = json::object();
        for (auto& [key, v] : values) {
            if (auto* d = std::get_if<double>(&v)) {
                if (std::isfinite(*d))
                    r[key] = *d;
                else
                    r[key] = json{{"number", std::isnan(*d) ? "nan" : *d > 0 ? "inf" : "-inf"}};
            } else if (auto* b = std::get_if<bool>(&v)) {
                r[key] = *b;
            } else if (auto* s = std::get_if<std::string>(&v)) {
                r[key] = *s;
            } else if (auto* t = std::get_if<DateTime>(&v)) {
                r[key] = json{{"date", formatIso(*t)}};
            }
        }
        out[name] = std::move(r);
    }
    return out.dump(1, '\t', false, json::error_handler_t::replace) + "\n";
}

bool decodeRecords(const std::string& text, std::map<std::string, std::map<std::string, Value>>& out) {
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    std::map<std::string, std::map<std::string, Value>> result;
    for (auto& [name, r] : j.items()) {
        if (!r.is_object()) return false;
        auto& values = result[name];
        for (auto& [key, v] : r.items()) {
            if (v.is_number()) {
                values[key] = v.get<double>();
            } else if (v.is_boolean()) {
                values[key] = v.get<bool>();
            } else if (v.is_string()) {
                values[key] = v.get<std::string>();
            } else if (v.is_object() && v.size() == 1 && v.contains("date") && v["date"].is_string()) {
                auto t = parseIso(v["date"].get<std::string>());
                if (!t) return false;
                values[key] = *t;
            } else if (v.is_object() && v.size() == 1 && v.contains("number") && v["number"].is_string()) {
                std::string n = v["number"].get<std::string>();
                values[key] = n == "nan" ? NAN : n == "inf" ? INFINITY : -INFINITY;
            } else {
                return false;
            }
        }
    }
    out = std::move(result);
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
    return !in.bad();
}

// Writes and flushes a file to the disk.
bool writeDurably(const std::string& path, const std::string& data) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            ::close(fd);
            return false;
        }
        done += size_t(n);
    }
    bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

void syncDirectory(const std::string& file) {
    fs::path dir = fs::path(file).parent_path();
    if (dir.empty()) dir = ".";
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

FileStore::FileStore(std::string path) : path_(std::move(path)) {}

void FileStore::load() {
    if (loaded_) return;
    loaded_ = true;
    std::error_code ec;
    std::string text;
    if (fs::exists(path_, ec)) {
        if (readFile(path_, text) && decodeRecords(text, records_)) return;
        // Damaged: keep it aside under a fresh name, never overwrite it.
        std::string aside;
        for (int n = 1;; ++n) {
            aside = path_ + ".damaged-" + std::to_string(n);
            if (!fs::exists(aside, ec)) break;
        }
        fs::rename(path_, aside, ec);
        notes_.push_back(ec ? "could not move damaged file " + path_ + ": " + ec.message()
                            : "kept damaged file as " + aside);
    }
    std::string bak = path_ + ".bak";
    if (fs::exists(bak, ec)) {
        if (readFile(bak, text) && decodeRecords(text, records_))
            notes_.push_back("started from " + bak);
        else
            notes_.push_back("backup " + bak + " is damaged too; starting empty");
    }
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
    records_[record.name()] = record.values();
    return writeAll();
}

bool FileStore::writeAll() {
    std::string tmp = path_ + ".tmp";
    if (!writeDurably(tmp, encodeRecords(records_))) return false;
    if (crashBeforeRename) return false;
    std::error_code ec;
    // Keep the current good file as the backup: a hard link costs nothing and is atomic.
    std::string bak = path_ + ".bak";
    if (fs::exists(path_, ec)) {
        fs::remove(bak, ec);
        fs::create_hard_link(path_, bak, ec);
        if (ec) fs::copy_file(path_, bak, fs::copy_options::overwrite_existing, ec);
    }
    fs::rename(tmp, path_, ec);
    if (ec) return false;
    syncDirectory(path_);
    return true;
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

} // namespace vel

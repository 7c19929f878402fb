// The game's files: safe path resolution under one root, content types, gzip for clients that
// accept it, and validators and cache headers so a phone keeps the game between visits.
//
// The site is read into memory at start: every file with its gzip form and its response headers,
// built once. A request is a hash lookup; no file system call on the way. Each file is checked
// again (one stat) at most once a second when it is asked for, so a file changed on disk is served
// new within about a second; a file added after start is found on disk at its first request.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora::server {

std::string contentTypeFor(const std::filesystem::path& file);
bool acceptsGzip(std::string_view acceptEncoding);

// One file ready to send. Shared, so a refresh never frees what a connection is still writing.
struct StaticFile {
    std::filesystem::path path;  // the real file, for the once-a-second check
    std::filesystem::file_time_type mtime;
    std::uintmax_t size = 0;
    std::string raw, gz;  // gz empty when compression does not pay
    std::string etag, etagGz;
    bool compressible = false;  // answers vary by Accept-Encoding
    // Header lines after the status line, each ending in CRLF, without Connection and the blank
    // line: [gzip][304]. A 304 has no Content-Length.
    std::string headers[2][2];
    mutable std::atomic<std::int64_t> checkedMs{0};

    std::string_view body(bool gzip) const { return gzip ? gz : raw; }
};

struct StaticResponse {
    int status = 404;  // 200, 304 or 404
    std::shared_ptr<const StaticFile> file;
    bool gzip = false;
    std::string_view headers() const { return file->headers[gzip][status == 304]; }
    std::string_view body() const { return file->body(gzip); }
};

class StaticFiles {
public:
    // Reads the site under `root` (up to a memory budget; larger sites are read from disk at their
    // requests beyond it).
    // `pageOrigins`: origins besides the site's own that the game's page may post to and frame (a
    // leaderboard on another origin), space-separated; empty for none.
    explicit StaticFiles(std::filesystem::path root, const std::string& pageOrigins = {});
    bool rootExists() const;
    const std::filesystem::path& root() const { return root_; }
    std::size_t fileCount() const;

    // `path` is the raw (still percent-encoded) path of the request target.
    StaticResponse get(std::string_view path, std::string_view acceptEncoding, std::string_view ifNoneMatch);

private:
    using Clock = std::chrono::steady_clock;
    void loadAll();
    std::shared_ptr<const StaticFile> lookup(const std::string& key);
    std::shared_ptr<const StaticFile> fromDisk(const std::string& key);
    std::shared_ptr<const StaticFile> recheck(const std::string& key, std::shared_ptr<const StaticFile> file);
    void remember(const std::string& key, const std::shared_ptr<const StaticFile>& file);
    void forget(const std::string& key);

    std::filesystem::path root_;
    std::string pageHeaders_;  // the security headers of HTML pages
    std::filesystem::path canonicalRoot_;
    Clock::time_point started_ = Clock::now();
    mutable std::shared_mutex mutex_;
    // Key: the decoded path without its leading slash, segments joined by '/'; "" is the root.
    std::unordered_map<std::string, std::shared_ptr<const StaticFile>> files_;
    std::size_t cachedBytes_ = 0;
};

}  // namespace velmora::server

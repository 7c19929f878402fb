// The game's files: safe path resolution under one root, content types, gzip for clients that
// accept it, and validators and cache headers so a phone keeps the game between visits.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora::server {

struct StaticResponse {
  int status = 404;  // 200, 304 or 404
  std::shared_ptr<const std::string> body;
  std::string contentType;
  std::string etag;
  std::string cacheControl;
  bool gzip = false;
  bool compressible = false;  // answers vary by Accept-Encoding
};

std::string contentTypeFor(const std::filesystem::path& file);
bool acceptsGzip(std::string_view acceptEncoding);

class StaticFiles {
 public:
  explicit StaticFiles(std::filesystem::path root);
  bool rootExists() const;
  const std::filesystem::path& root() const { return root_; }

  // `path` is the raw (still percent-encoded) path of the request target.
  StaticResponse get(std::string_view path, std::string_view acceptEncoding, std::string_view ifNoneMatch);

 private:
  struct Entry {
    std::filesystem::file_time_type mtime;
    std::uintmax_t size = 0;
    std::shared_ptr<const std::string> raw;
    std::shared_ptr<const std::string> gz;  // empty when compression does not pay
  };
  std::optional<std::filesystem::path> resolve(std::string_view path) const;

  std::filesystem::path root_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> cache_;
  std::size_t cachedBytes_ = 0;
};

}  // namespace velmora::server

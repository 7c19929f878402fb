#include "StaticFiles.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "ScorePost.h"

namespace velmora::server {
namespace {

constexpr std::size_t maxCachedBytes = 256u << 20;
constexpr std::size_t minCompressBytes = 512;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isCompressible(std::string_view type) {
  return type.rfind("text/", 0) == 0 || type.rfind("application/javascript", 0) == 0 ||
         type.rfind("application/json", 0) == 0 || type == "application/wasm" || type == "image/svg+xml" ||
         type.rfind("application/manifest+json", 0) == 0 || type == "application/octet-stream";
}

std::shared_ptr<const std::string> gzipOf(const std::string& data) {
  z_stream zs{};
  if (deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
  std::string out;
  out.resize(deflateBound(&zs, data.size()));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return nullptr;
  return std::make_shared<const std::string>(std::move(out));
}

std::string etagFor(const std::filesystem::file_time_type& mtime, std::uintmax_t size, bool gz) {
  std::ostringstream s;
  s << '"' << std::hex << size << '-' << static_cast<long long>(mtime.time_since_epoch().count()) << (gz ? "-gz" : "")
    << '"';
  return s.str();
}

bool etagMatches(std::string_view header, std::string_view etag) {
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t comma = header.find(',', pos);
    if (comma == std::string_view::npos) comma = header.size();
    std::string_view tag = header.substr(pos, comma - pos);
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    if (tag.rfind("W/", 0) == 0) tag.remove_prefix(2);
    if (tag == "*" || tag == etag) return true;
    pos = comma + 1;
  }
  return false;
}

}  // namespace

std::string contentTypeFor(const std::filesystem::path& file) {
  static const std::unordered_map<std::string, std::string> types{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".wasm", "application/wasm"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".wav", "audio/wav"},
      {".mp3", "audio/mpeg"},
      {".ogg", "audio/ogg"},
      {".opus", "audio/ogg"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
      {".data", "application/octet-stream"},
  };
  auto it = types.find(lower(file.extension().string()));
  return it == types.end() ? "application/octet-stream" : it->second;
}

bool acceptsGzip(std::string_view header) {
  std::string h = lower(header);
  std::size_t pos = 0;
  while (pos < h.size()) {
    std::size_t comma = h.find(',', pos);
    if (comma == std::string::npos) comma = h.size();
    std::string item = h.substr(pos, comma - pos);
    pos = comma + 1;
    item.erase(std::remove_if(item.begin(), item.end(), [](char c) { return c == ' ' || c == '\t'; }), item.end());
    std::string coding = item.substr(0, item.find(';'));
    if (coding != "gzip" && coding != "*") continue;
    auto q = item.find(";q=");
    if (q == std::string::npos) return true;
    try {
      if (std::stod(item.substr(q + 3)) > 0) return true;
    } catch (...) {
    }
  }
  return false;
}

StaticFiles::StaticFiles(std::filesystem::path root) : root_(std::move(root)) {}

bool StaticFiles::rootExists() const {
  std::error_code ec;
  return std::filesystem::is_directory(root_, ec);
}

std::optional<std::filesystem::path> StaticFiles::resolve(std::string_view rawPath) const {
  auto decoded = percentDecode(rawPath, false);
  if (!decoded || decoded->empty() || decoded->front() != '/') return std::nullopt;
  std::filesystem::path relative;
  std::size_t pos = 1;
  while (pos <= decoded->size()) {
    std::size_t slash = decoded->find('/', pos);
    if (slash == std::string::npos) slash = decoded->size();
    std::string segment = decoded->substr(pos, slash - pos);
    pos = slash + 1;
    if (segment.empty()) continue;
    // No parent steps, no hidden files, nothing a file system might read as a separator or end.
    if (segment.front() == '.' || segment.find('\\') != std::string::npos || segment.find('\0') != std::string::npos)
      return std::nullopt;
    relative /= segment;
  }
  std::error_code ec;
  std::filesystem::path base = std::filesystem::canonical(root_, ec);
  if (ec) return std::nullopt;
  std::filesystem::path file = base / relative;
  if (std::filesystem::is_directory(file, ec)) file /= "index.html";
  std::filesystem::path real = std::filesystem::canonical(file, ec);
  if (ec || !std::filesystem::is_regular_file(real, ec)) return std::nullopt;
  // A symbolic link may not lead out of the root.
  auto [rootEnd, realIt] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
  if (rootEnd != base.end()) return std::nullopt;
  return real;
}

StaticResponse StaticFiles::get(std::string_view path, std::string_view acceptEncoding, std::string_view ifNoneMatch) {
  StaticResponse response;
  auto file = resolve(path);
  if (!file) return response;

  std::error_code ec;
  auto mtime = std::filesystem::last_write_time(*file, ec);
  auto size = std::filesystem::file_size(*file, ec);
  if (ec) return response;

  std::string key = file->string();
  Entry entry;
  {
    std::lock_guard lock(mutex_);
    auto it = cache_.find(key);
    if (it != cache_.end() && it->second.mtime == mtime && it->second.size == size) entry = it->second;
  }
  std::string type = contentTypeFor(*file);
  bool compressible = isCompressible(type);
  if (!entry.raw) {
    std::ifstream in(*file, std::ios::binary);
    if (!in) return response;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() != size) return response;  // changed while read; the next request will see it settled
    entry.mtime = mtime;
    entry.size = size;
    if (compressible && data.size() >= minCompressBytes) {
      auto gz = gzipOf(data);
      if (gz && gz->size() < data.size() * 9 / 10) entry.gz = gz;
    }
    entry.raw = std::make_shared<const std::string>(std::move(data));
    std::lock_guard lock(mutex_);
    auto& slot = cache_[key];
    if (slot.raw) cachedBytes_ -= slot.raw->size() + (slot.gz ? slot.gz->size() : 0);
    std::size_t bytes = entry.raw->size() + (entry.gz ? entry.gz->size() : 0);
    if (cachedBytes_ + bytes <= maxCachedBytes) {
      slot = entry;
      cachedBytes_ += bytes;
    } else {
      cache_.erase(key);
    }
  }

  response.contentType = type;
  response.compressible = compressible;
  response.gzip = entry.gz && acceptsGzip(acceptEncoding);
  response.etag = etagFor(mtime, size, response.gzip);
  response.body = response.gzip ? entry.gz : entry.raw;
  // The page, the service worker and the manifest are checked on every visit so that an update
  // reaches players; everything else may be kept for a day, then revalidated by its ETag.
  std::string ext = lower(file->extension().string());
  std::string name = file->filename().string();
  bool revalidate = ext == ".html" || ext == ".webmanifest" || name == "sw.js" || name == "service-worker.js";
  response.cacheControl = revalidate ? "no-cache" : "public, max-age=86400";
  response.status = (!ifNoneMatch.empty() && etagMatches(ifNoneMatch, response.etag)) ? 304 : 200;
  return response;
}

}  // namespace velmora::server

/*
 * Serves a site's files from a memory cache keyed by decoded request path, falling back to disk
 * for what the cache lacks. The constructor walks the root once and builds for each file its raw
 * bytes, gzip form, ETags and the four header blocks. A request then goes through get: keyOf turns
 * the path into a key, lookup finds the file, recheck compares it with the disk when its last
 * check is old, and the headers choose the gzip form and 200 or 304. The map and its byte count
 * are shared under mutex_, while the files themselves are immutable apart from the time of their
 * last check.
 */
#include "StaticFiles.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>

#include "ScorePost.h"

namespace velmora::server {
namespace {

// The game page's policy. WebAssembly needs 'wasm-unsafe-eval' to compile; styles set by the page's
// scripts need inline styles; `origins` (a leaderboard elsewhere) may be posted to and framed.
std::string pageSecurityHeaders(const std::string& origins) {
    // The leading space separates the origins from the 'self' they follow in connect-src and
    // frame-src; with no origins, both directives end at 'self'.
    std::string extra = origins.empty() ? std::string() : " " + origins;
    return "Content-Security-Policy: default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; "
           "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; media-src 'self' data: blob:; "
           "font-src 'self'; connect-src 'self'" +
           extra + "; frame-src 'self'" + extra +
           "; worker-src 'self'; manifest-src 'self'; object-src 'none'; base-uri 'self'; form-action 'self'; "
           "frame-ancestors 'self'\r\nX-Frame-Options: SAMEORIGIN\r\n";
}

// Budget for raw plus gzip bytes over the entries of files_; keys and header strings are not
// counted.
constexpr std::size_t maxCachedBytes = 256u << 20;
constexpr std::size_t minCompressBytes = 512;
constexpr std::size_t maxCompressBytes = 32u << 20;  // larger files are sent as they are
constexpr std::int64_t recheckMs = 1000;

// The cast to unsigned char is required: tolower is undefined for negative values, which a plain
// char above 127 can be.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The rfind(x, 0) == 0 tests match a prefix, so a charset parameter after the type does not
// matter. Unknown extensions come here as application/octet-stream and are tried too; makeFile
// drops the result when it saves too little.
bool isCompressible(std::string_view type) {
    return type.rfind("text/", 0) == 0 || type.rfind("application/javascript", 0) == 0 ||
           type.rfind("application/json", 0) == 0 || type == "application/wasm" || type == "image/svg+xml" ||
           type.rfind("application/manifest+json", 0) == 0 || type == "application/octet-stream";
}

// Compresses in one call and returns an empty string on failure, which makeFile takes as "no gzip
// form". The caller's maxCompressBytes keeps the size well within zlib's uInt counters.
std::string gzipOf(const std::string& data) {
    z_stream zs{};
    // 15 is the largest window; adding 16 makes zlib write a gzip header and trailer instead of
    // its own wrapper, as Content-Encoding: gzip needs.
    if (deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out;
    // deflateBound gives the worst-case size, so a single Z_FINISH call has room to reach
    // Z_STREAM_END.
    out.resize(deflateBound(&zs, data.size()));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) return {};
    return out;
}

// The quotes are part of the tag. Hex stays in force for the time as well: a file of 4096 bytes
// gives "1000-" and then its ticks in hex. The gzip form gets its own suffix because its bytes
// differ, so a client holding one form is not told that the other is unchanged.
std::string etagFor(const std::filesystem::file_time_type& mtime, std::uintmax_t size, bool gz) {
    std::ostringstream s;
    s << '"' << std::hex << size << '-' << static_cast<long long>(mtime.time_since_epoch().count()) << (gz ? "-gz" : "")
      << '"';
    return s.str();
}

// Checks each entry of a comma-separated If-None-Match list. Splitting at commas is enough for
// tags from etagFor, which contain none.
bool etagMatches(std::string_view header, std::string_view etag) {
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t comma = header.find(',', pos);
        if (comma == std::string_view::npos) comma = header.size();
        std::string_view tag = trim(header.substr(pos, comma - pos));
        // If-None-Match uses weak comparison, so W/"x" matches "x".
        if (tag.rfind("W/", 0) == 0) tag.remove_prefix(2);
        if (tag == "*" || tag == etag) return true;
        pos = comma + 1;
    }
    return false;
}

// The request path as a key of the site: percent-decoded, empty segments dropped, segments joined
// by '/'. False for what may not be served: parent steps, hidden files, and anything a file system
// might read as a separator or an end.
bool keyOf(std::string_view rawPath, std::string& key) {
    key.clear();
    std::string decodedStore;
    std::string_view path = rawPath;
    // Decoding comes before the split, so an encoded dot, slash or backslash meets the same checks
    // as a plain one. decodedStore must outlive path, which is a view into it.
    if (rawPath.find('%') != std::string_view::npos) {
        auto decoded = percentDecode(rawPath, false);
        if (!decoded) return false;
        decodedStore = std::move(*decoded);
        path = decodedStore;
    }
    if (path.empty() || path.front() != '/') return false;
    std::size_t pos = 1;
    // A trailing slash leaves one empty segment, which is skipped: "/a//b/" gives "a/b", and "/"
    // gives the empty key of the root.
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view segment = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (segment.empty()) continue;
        // Refusing a leading dot covers ".", ".." and hidden names in one test. On false, key may
        // hold the segments read so far and must not be used.
        if (segment.front() == '.' || segment.find('\\') != std::string_view::npos ||
            segment.find('\0') != std::string_view::npos)
            return false;
        if (!key.empty()) key.push_back('/');
        key.append(segment);
    }
    return true;
}

// Compares whole path components, not characters, so /srv/web2 is not inside /srv/web. Both paths
// must be canonical, or a link or ".." could make the answer wrong.
bool inside(const std::filesystem::path& base, const std::filesystem::path& real) {
    auto [rootEnd, realIt] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    return rootEnd == base.end();
}

// `root`: the canonical web folder that holds `real`.
std::shared_ptr<StaticFile> makeFile(const std::filesystem::path& real, const std::filesystem::path& root,
                                     const std::string& pageHeaders) {
    std::error_code ec;
    auto mtime = std::filesystem::last_write_time(real, ec);
    if (ec) return nullptr;
    auto size = std::filesystem::file_size(real, ec);
    if (ec) return nullptr;
    std::ifstream in(real, std::ios::binary);
    if (!in) return nullptr;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() != size) return nullptr;  // changed while read; the next request sees it settled

    auto file = std::make_shared<StaticFile>();
    file->path = real;
    file->mtime = mtime;
    file->size = size;
    std::string type = contentTypeFor(real);
    file->compressible = isCompressible(type);
    if (file->compressible && data.size() >= minCompressBytes && data.size() <= maxCompressBytes) {
        // The gzip form must save more than a tenth: for 1000 bytes, 899 is kept and 900 is
        // dropped.
        std::string gz = gzipOf(data);
        if (!gz.empty() && gz.size() < data.size() * 9 / 10) file->gz = std::move(gz);
    }
    file->raw = std::move(data);
    file->etag = etagFor(mtime, size, false);
    file->etagGz = etagFor(mtime, size, true);
    // The page, the service worker, the manifests and the build's own files beside the page (the
    // glue, the module, its data, the page's scripts and style: fixed names that every build
    // rewrites) are checked on every visit, so that an update reaches players and a page never runs
    // with another build's script; the pictures and sounds under assets/ may be kept for a day, then
    // revalidated by their ETag.
    std::string ext = lower(real.extension().string());
    std::string name = real.filename().string();
    auto relative = real.lexically_relative(root);
    bool underAssets = !relative.empty() && *relative.begin() == "assets" && name != "manifest.json";
    bool revalidate = !underAssets || ext == ".html" || ext == ".webmanifest" || name == "sw.js";
    // The game's page: scripts, module and workers from the site only, frames of the site only
    // (the leaderboard's web view), and no framing by other sites.
    bool page = ext == ".html";
    // When there is no gzip form, zipped stays false and the [1] blocks equal the [0] ones. Vary
    // depends on compressible rather than zipped, so caches also see it on the plain answer.
    for (int gzip = 0; gzip < 2; ++gzip) {
        bool zipped = gzip && !file->gz.empty();
        for (int notModified = 0; notModified < 2; ++notModified) {
            std::string& h = file->headers[gzip][notModified];
            h = "Server: velmora-server\r\nContent-Type: " + type +
                "\r\nETag: " + (zipped ? file->etagGz : file->etag) +
                "\r\nCache-Control: " + (revalidate ? "no-cache" : "public, max-age=86400") +
                "\r\nX-Content-Type-Options: nosniff\r\n";
            if (page) h += pageHeaders;
            if (file->compressible) h += "Vary: Accept-Encoding\r\n";
            if (zipped) h += "Content-Encoding: gzip\r\n";
            if (!notModified) h += "Content-Length: " + std::to_string(file->body(zipped).size()) + "\r\n";
        }
    }
    return file;
}

std::int64_t millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The extension is lowercased first, so "A.PNG" is found; an unknown or absent one gives
// application/octet-stream.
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

// Returns true at the first gzip or * entry that is not refused: "br, gzip;q=0.5" is accepted,
// "gzip;q=0" and an empty header are not.
bool acceptsGzip(std::string_view header) {
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t comma = header.find(',', pos);
        if (comma == std::string_view::npos) comma = header.size();
        std::string_view item = header.substr(pos, comma - pos);
        pos = comma + 1;
        std::size_t semi = item.find(';');
        std::string_view coding = trim(item.substr(0, semi));
        if (!iequals(coding, "gzip") && coding != "*") continue;
        if (semi == std::string_view::npos) return true;
        // Parameters: only q matters; q=0 refuses the coding.
        bool refused = false;
        std::string_view params = item.substr(semi + 1);
        while (!params.empty()) {
            std::size_t next = params.find(';');
            std::string_view param = trim(params.substr(0, next));
            params = next == std::string_view::npos ? std::string_view() : params.substr(next + 1);
            std::size_t eq = param.find('=');
            if (eq == std::string_view::npos || !iequals(trim(param.substr(0, eq)), "q")) continue;
            std::string_view value = trim(param.substr(eq + 1));
            double q = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), q);
            // A q that does not parse counts as a refusal. Writing !(q > 0) instead of q <= 0 also
            // refuses NaN, which from_chars can produce.
            refused = ec != std::errc() || !(q > 0);
        }
        if (!refused) return true;
    }
    return false;
}

StaticFiles::StaticFiles(std::filesystem::path root, const std::string& pageOrigins)
    : root_(std::move(root)), pageHeaders_(pageSecurityHeaders(pageOrigins)) {
    // Runs before any other thread can see the object, so loadAll may read cachedBytes_ without
    // the lock.
    loadAll();
}

bool StaticFiles::rootExists() const {
    std::error_code ec;
    return std::filesystem::is_directory(root_, ec);
}

std::size_t StaticFiles::fileCount() const {
    std::shared_lock lock(mutex_);
    return files_.size();
}

// Fills the cache from the canonical root. If the root is missing, the cache stays empty, and
// fromDisk resolves the root again at each request, so a folder created later is still served.
void StaticFiles::loadAll() {
    std::error_code ec;
    canonicalRoot_ = std::filesystem::canonical(root_, ec);
    if (ec || !std::filesystem::is_directory(canonicalRoot_, ec)) return;
    namespace fs = std::filesystem;
    // An error on one file does not end the walk: continue leads to increment, which sets ec anew,
    // so the loop stops only when the walk itself fails.
    for (fs::recursive_directory_iterator it(canonicalRoot_, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.filename().string().front() == '.') {
            // Hidden folders are not entered, in line with keyOf, which refuses such segments.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(ec)) continue;
        fs::path real = fs::canonical(p, ec);
        if (ec || !inside(canonicalRoot_, real)) continue;
        // What does not fit the budget is left on disk (read at its requests), not read at start.
        auto size = fs::file_size(real, ec);
        // A first test on the raw size alone, to avoid reading a file that cannot fit; remember
        // tests again with the gzip bytes added.
        if (ec || cachedBytes_ + size > maxCachedBytes) continue;
        // The key comes from p, not real, so a linked file is found under the link's name.
        std::string key = p.lexically_relative(canonicalRoot_).generic_string();
        auto file = makeFile(real, canonicalRoot_, pageHeaders_);
        if (!file) continue;
        remember(key, file);
        if (p.filename() == "index.html") {
            std::string folder = p.parent_path().lexically_relative(canonicalRoot_).generic_string();
            // An index page is also stored under its folder: docs/index.html answers "docs" too,
            // and the root's answers "". Both keys share one object, but the budget counts it once
            // for each key.
            remember(folder == "." ? std::string() : folder, file);
        }
    }
}

// Adds or replaces an entry and keeps cachedBytes_ equal to the sum over files_. If the new
// version does not fit, the old entry goes as well, so a stale file is not left behind: with 250
// MiB cached, replacing 10 by 20 would make 260, so the entry is erased and 240 remain.
void StaticFiles::remember(const std::string& key, const std::shared_ptr<const StaticFile>& file) {
    std::unique_lock lock(mutex_);
    auto& slot = files_[key];
    std::size_t old = slot ? slot->raw.size() + slot->gz.size() : 0;
    std::size_t bytes = file->raw.size() + file->gz.size();
    if (cachedBytes_ - old + bytes <= maxCachedBytes) {
        cachedBytes_ = cachedBytes_ - old + bytes;
        // Stamped before the file is published, so its first recheck is due a full recheckMs
        // later. Relaxed order is enough, as the value only spaces out checks and mutex_ publishes
        // the file.
        file->checkedMs.store(millisSince(started_), std::memory_order_relaxed);
        slot = file;
    } else {
        cachedBytes_ -= old;
        files_.erase(key);
    }
}

void StaticFiles::forget(const std::string& key) {
    std::unique_lock lock(mutex_);
    auto it = files_.find(key);
    // The key may be gone already, for instance removed by another thread's recheck.
    if (it == files_.end()) return;
    cachedBytes_ -= it->second->raw.size() + it->second->gz.size();
    files_.erase(it);
}

// A file that is not in memory (added after start, or beyond the budget): resolved on disk the
// safe way, and kept when it fits.
std::shared_ptr<const StaticFile> StaticFiles::fromDisk(const std::string& key) {
    std::error_code ec;
    // Resolved at each call rather than taken from canonicalRoot_, so it follows a root that
    // appeared or moved after start.
    std::filesystem::path base = std::filesystem::canonical(root_, ec);
    if (ec) return nullptr;
    std::filesystem::path file = base / key;
    if (std::filesystem::is_directory(file, ec)) file /= "index.html";
    std::filesystem::path real = std::filesystem::canonical(file, ec);
    if (ec || !std::filesystem::is_regular_file(real, ec)) return nullptr;
    // A symbolic link may not lead out of the root.
    if (!inside(base, real)) return nullptr;
    auto loaded = makeFile(real, base, pageHeaders_);
    // The file is returned even when remember does not keep it; beyond the budget, each request
    // reads and compresses it again.
    if (loaded) remember(key, loaded);
    return loaded;
}

std::shared_ptr<const StaticFile> StaticFiles::recheck(const std::string& key, std::shared_ptr<const StaticFile> file) {
    std::int64_t now = millisSince(started_);
    std::int64_t last = file->checkedMs.load(std::memory_order_relaxed);
    if (now - last < recheckMs) return file;
    // One thread checks; the others keep serving what they have meanwhile.
    if (!file->checkedMs.compare_exchange_strong(last, now, std::memory_order_relaxed)) return file;
    std::error_code ec;
    auto mtime = std::filesystem::last_write_time(file->path, ec);
    auto size = ec ? 0 : std::filesystem::file_size(file->path, ec);
    // A deleted file sets ec and falls through: its entry is dropped, fromDisk finds nothing, and
    // the answer is 404.
    if (!ec && mtime == file->mtime && size == file->size) return file;
    // Only this key is dropped. A folder key sharing the same index page keeps the old object
    // until its own next check.
    forget(key);
    return fromDisk(key);
}

// The shared lock must end before recheck or fromDisk, since both can take mutex_ exclusively and
// would deadlock against it. The copied pointer keeps the file alive if it is replaced meanwhile.
std::shared_ptr<const StaticFile> StaticFiles::lookup(const std::string& key) {
    std::shared_ptr<const StaticFile> file;
    {
        std::shared_lock lock(mutex_);
        auto it = files_.find(key);
        if (it != files_.end()) file = it->second;
    }
    return file ? recheck(key, std::move(file)) : fromDisk(key);
}

StaticResponse StaticFiles::get(std::string_view path, std::string_view acceptEncoding, std::string_view ifNoneMatch) {
    StaticResponse response;
    // Kept per thread so its buffer is reused between requests; keyOf clears it first.
    thread_local std::string key;
    // A refused path and a missing file both return the default 404 with a null file, on which
    // headers() and body() must not be called.
    if (!keyOf(path, key)) return response;
    response.file = lookup(key);
    if (!response.file) return response;
    response.gzip = !response.file->gz.empty() && acceptsGzip(acceptEncoding);
    // The tag compared belongs to the form this client would get, so the gzip choice has to come
    // first.
    const std::string& etag = response.gzip ? response.file->etagGz : response.file->etag;
    response.status = (!ifNoneMatch.empty() && etagMatches(ifNoneMatch, etag)) ? 304 : 200;
    return response;
}

}  // namespace velmora::server

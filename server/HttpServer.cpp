#include "HttpServer.h"

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <functional>
#include <list>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "LeaderboardPage.h"
#include "Log.h"
#include "ScorePost.h"

namespace velmora::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view postPath = "/post/korvex/score/";
constexpr std::string_view boardPrefix = "/get/korvex/webviewleaderboard/alltime/";
constexpr std::size_t boardTop = 100;
constexpr std::size_t boardAround = 2;

// The request path for the log: the leaderboard path carries the whole device identifier, so it is
// cut; other paths lose their query and anything unprintable. Written into `out` (reused).
void loggedPath(std::string& out, std::string_view path, Route route, const std::string& deviceShort) {
    out.clear();
    if (route == Route::leaderboard) {
        out.append(boardPrefix).append("\xE2\x80\xA6/").append(deviceShort);
        return;
    }
    for (char c : path.substr(0, 160)) out.push_back(c >= 0x21 && c < 0x7f ? c : '?');
}

// Answers written from header lines built ahead (see sendPrebuilt).
std::string_view statusLine(unsigned version, int status) {
    if (version == 10) return status == 304 ? "HTTP/1.0 304 Not Modified\r\n" : "HTTP/1.0 200 OK\r\n";
    return status == 304 ? "HTTP/1.1 304 Not Modified\r\n" : "HTTP/1.1 200 OK\r\n";
}

// The Connection line (as Beast writes it for keep_alive) and the blank line ending the header.
std::string_view connectionEnd(unsigned version, bool keepAlive) {
    if (version == 10) return keepAlive ? "Connection: keep-alive\r\n\r\n" : "\r\n";
    return keepAlive ? "\r\n" : "Connection: close\r\n\r\n";
}

// The answer to a stored score post, the same for every post.
constexpr std::string_view postOkBody = "{\"status\":\"ok\"}\n";
constexpr std::string_view postOkHeaders =
    "Server: velmora-server\r\nContent-Type: application/json\r\nX-Content-Type-Options: nosniff\r\n"
    "Content-Length: 16\r\n";
static_assert(postOkBody.size() == 16);

constexpr std::string_view pageHeaders =
    "Server: velmora-server\r\nContent-Type: text/html; charset=utf-8\r\nX-Content-Type-Options: nosniff\r\n"
    "Cache-Control: no-store\r\n"
    "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; frame-ancestors *\r\n"
    "Referrer-Policy: no-referrer\r\n";

std::string_view toStd(beast::string_view s) { return {s.data(), s.size()}; }

bool isHttpSyntaxError(const beast::error_code& ec) {
    return &ec.category() == &beast::error_code(http::error::bad_method).category() &&
           ec != http::error::partial_message;
}

// The top list of the last page rendered on this thread, reused while its store stamps it current.
// One per thread, so pages on two threads share no lock and no reference count; a stamp names its
// store, so a thread serving two servers' pages only renders the list more often.
thread_local std::shared_ptr<const TopTable> threadTop;

bool isFormContentType(std::string_view type) {
    std::string_view base = type.substr(0, type.find(';'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    return beast::iequals(beast::string_view(base.data(), base.size()), "application/x-www-form-urlencoded");
}

}  // namespace

class Session : public std::enable_shared_from_this<Session> {
    friend class HttpServer;

public:
    Session(ConnectionSocket socket, HttpServer& server, std::string address)
        : stream_(std::move(socket)), server_(server), address_(std::move(address)) {}

    ~Session() { server_.sessionEnded(address_, *this); }

    void start() {
        asio::dispatch(stream_.get_executor(), beast::bind_front_handler(&Session::read, shared_from_this()));
    }

    // From the stopping server: an idle connection is closed now; a busy one after its answer.
    void stopIdle() {
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            if (self->reading_ && (!self->parser_ || !self->parser_->got_some()) && self->buffer_.size() == 0) {
                // No request of it has been read: it ends here. Closed by a FIN and a drain, not a reset, so
                // a request the client sent at this moment is seen as never taken rather than cut off.
                // Its waiting read is cancelled and the connection drained and closed (see onReadSome).
                beast::error_code ec;
                self->idleClosed_ = true;
                self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
                self->stream_.socket().cancel(ec);
            }
        });
    }

private:
    void read() {
        if (server_.stopping()) return close();
        parser_.emplace();
        parser_->body_limit(server_.options_.maxBodyBytes);
        parser_->header_limit(static_cast<std::uint32_t>(server_.options_.maxHeaderBytes));
        // Not eager: the parser stops after each element (the header, a chunk's line, a chunk's data),
        // so each read ends there and the count below is checked between elements. An eager parser
        // reads on through any number of chunks in one read, and the count would be checked too late.
        parser_->eager(false);
        consumed_ = 0;
        headerChecked_ = false;
        // Waiting for a request, this connection may be shed for a new one; with the slots nearly full
        // it gets the shorter read limit.
        bool pressed = server_.waitingForRequest(*this);
        stream_.expires_after(pressed ? std::min(server_.options_.readTimeout, server_.options_.pressedReadTimeout)
                                      : server_.options_.readTimeout);
        reading_ = true;
        readSome();
    }

    // From the server, for a new connection's slot: a connection still waiting for its request ends now.
    void shed() {
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            if (!self->reading_ || self->idleClosed_) {
                // Its request came in meanwhile: it stays, and makes room for no one.
                std::lock_guard lock(self->server_.stateMutex_);
                if (self->shedding_) --self->server_.shedding_;
                self->shedding_ = false;
                return;
            }
            self->server_.metrics_.connectionShed();
            beast::error_code ec;
            self->stream_.socket().cancel(ec);
            self->stream_.socket().close(ec);
        });
    }

    // Reads until the request is whole, counting every byte the parser takes: the header, the body
    // and what a chunked body carries beside its data (chunk sizes, extensions, trailers), so no part
    // of a request can grow without bound.
    void readSome() {
        http::async_read_some(stream_, buffer_, *parser_,
                              beast::bind_front_handler(&Session::onReadSome, shared_from_this()));
    }

    void onReadSome(beast::error_code ec, std::size_t used) {
        consumed_ += used;
        if (idleClosed_) return lingeringClose();
        // Once the header is in, and before any body is taken as a request: framing the server cannot
        // read safely is refused (and the connection closed, so no byte after it runs as a request),
        // and a client waiting for leave to send its body is given it.
        if (!ec && !headerChecked_ && parser_->is_header_done()) {
            headerChecked_ = true;
            if (auto refusal = framingRefusal()) {
                reading_ = false;
                started_ = std::chrono::steady_clock::now();
                return fail(Route::other, refusal->first, refusal->second);
            }
            if (wantsContinue() && !parser_->is_done()) return sendContinue();
        }
        if (!ec && !parser_->is_done()) {
            if (consumed_ > requestByteLimit()) {
                reading_ = false;
                started_ = std::chrono::steady_clock::now();
                return fail(Route::other, http::status::payload_too_large, "request body or chunk metadata too large");
            }
            return readSome();
        }
        onRead(ec);
    }

    // Transfer codings (RFC 9112 6.1 and 6.3): chunked must come last and only once, a coding the
    // server does not decode is 501, a length beside a coding or a coding on HTTP/1.0 is faulty
    // framing. An Expect other than 100-continue is 417.
    std::optional<std::pair<http::status, std::string>> framingRefusal() const {
        const auto& req = parser_->get();
        std::vector<std::string> codings;
        bool any = false;
        auto [first, last] = req.equal_range(http::field::transfer_encoding);
        for (auto field = first; field != last; ++field) {
            any = true;
            std::string_view value = toStd(field->value());
            while (!value.empty()) {
                std::size_t comma = value.find(',');
                std::string_view item = value.substr(0, comma);
                value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
                while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
                while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
                if (item.empty()) continue;
                std::string lower(item);
                for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                codings.push_back(std::move(lower));
            }
        }
        using Refusal = std::pair<http::status, std::string>;
        if (any) {
            if (req.version() < 11) return Refusal{http::status::bad_request, "a transfer coding needs version 1.1"};
            if (req.count(http::field::content_length) != 0)
                return Refusal{http::status::bad_request, "both a length and a transfer coding"};
            if (codings.empty() || codings.back() != "chunked")
                return Refusal{http::status::bad_request, "chunked must be the last transfer coding"};
            if (std::count(codings.begin(), codings.end(), "chunked") > 1)
                return Refusal{http::status::bad_request, "chunked more than once"};
            if (codings.size() > 1) return Refusal{http::status::not_implemented, "transfer coding not supported"};
        }
        if (req.count(http::field::expect) != 0 && !wantsContinue())
            return Refusal{http::status::expectation_failed, "only 100-continue is expected"};
        return std::nullopt;
    }

    bool wantsContinue() const {
        const auto& req = parser_->get();
        auto range = req.equal_range(http::field::expect);
        if (range.first == range.second || std::next(range.first) != range.second) return false;
        return req.version() >= 11 && beast::iequals(range.first->value(), "100-continue");
    }

    // The interim answer, then the body is read as usual.
    void sendContinue() {
        static constexpr std::string_view interim = "HTTP/1.1 100 Continue\r\n\r\n";
        asio::async_write(stream_, asio::buffer(interim.data(), interim.size()),
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->close();
                              self->readSome();
                          });
    }

    std::size_t requestByteLimit() const {
        const ServerOptions& o = server_.options_;
        return 2 * o.maxHeaderBytes + o.maxBodyBytes;  // the header, the body, and as much again for chunk metadata
    }

    void onRead(beast::error_code ec) {
        reading_ = false;
        started_ = std::chrono::steady_clock::now();
        if (ec == http::error::end_of_stream || ec == asio::error::operation_aborted || ec == beast::error::timeout ||
            ec == asio::error::eof || ec == asio::error::connection_reset) {
            return close();
        }
        if (ec == http::error::body_limit)
            return fail(Route::other, http::status::payload_too_large, "request body too large");
        if (ec == http::error::header_limit) {
            return fail(Route::other, http::status::request_header_fields_too_large, "request header too large");
        }
        // A line the parser needs whole outgrew the connection's buffer: a chunk line or the trailers.
        if (ec == http::error::buffer_overflow) {
            if (inLastChunk()) {
                return fail(Route::other, http::status::request_header_fields_too_large,
                            "request trailer fields too large");
            }
            return fail(Route::other, http::status::payload_too_large, "chunk metadata too large");
        }
        if (ec) {
            if (isHttpSyntaxError(ec)) return fail(Route::other, http::status::bad_request, "malformed request");
            return close();
        }
        if (consumed_ > requestByteLimit()) {
            return fail(Route::other, http::status::payload_too_large, "request body or chunk metadata too large");
        }
        request_ = parser_->release();
        server_.requestArrived(*this);
        route();
    }

    // Whether the unparsed bytes begin with the last chunk (a size of zeros), so what overflowed is
    // the trailer section rather than a data chunk's line.
    bool inLastChunk() const {
        if (!parser_->is_header_done() || !parser_->chunked()) return false;
        auto data = buffer_.cdata();
        std::string_view rest(static_cast<const char*>(data.data()), data.size());
        if (rest.rfind("\r\n", 0) == 0) rest.remove_prefix(2);
        std::size_t zeros = 0;
        while (zeros < rest.size() && rest[zeros] == '0') ++zeros;
        bool moreDigits = zeros < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[zeros]));
        return zeros > 0 && !moreDigits;
    }

    // What each path answers. The first row whose path matches (the whole path, or its start for a
    // prefix row) serves the request and gets the rest of the path; a method the row does not take is
    // answered 405 with the methods it does. The last row, the static files, matches every path.
    void route() {
        struct Row {
            std::string_view path;
            bool prefix;
            bool postOnly;  // else GET and HEAD
            Route route;
            void (*serve)(Session&, std::string_view rest);
        };
        static constexpr Row rows[] = {
            {postPath, false, true, Route::scorePost, [](Session& s, std::string_view) { s.scorePost(); }},
            {postPath.substr(0, postPath.size() - 1), false, true, Route::scorePost,
             [](Session& s, std::string_view) { s.scorePost(); }},
            {boardPrefix, true, false, Route::leaderboard,
             [](Session& s, std::string_view rest) { s.leaderboard(rest); }},
            {"/healthz", false, false, Route::healthz, [](Session& s, std::string_view) { s.healthz(); }},
            {"/metrics", false, false, Route::metrics, [](Session& s, std::string_view) { s.metrics(); }},
            {"", true, false, Route::web, [](Session& s, std::string_view path) { s.webFile(path); }},
        };
        std::string_view target(request_.target().data(), request_.target().size());
        std::string_view path = target.substr(0, target.find('?'));
        auto method = request_.method();
        bool getLike = method == http::verb::get || method == http::verb::head;
        for (const Row& row : rows) {
            if (row.prefix ? !path.starts_with(row.path) : path != row.path) continue;
            if (row.postOnly ? method != http::verb::post : !getLike) {
                return methodNotAllowed(row.route, row.postOnly ? "POST" : "GET, HEAD");
            }
            return row.serve(*this, path.substr(row.path.size()));
        }
    }

    void scorePost() {
        route_ = Route::scorePost;
        if (!isFormContentType(toStd(request_[http::field::content_type]))) {
            server_.metrics_.postRejected("invalid");
            return fail(Route::scorePost, http::status::bad_request,
                        "content type must be application/x-www-form-urlencoded", false);
        }
        auto parsed = parseScorePost(request_.body());
        if (auto* rejection = std::get_if<Rejection>(&parsed)) {
            server_.metrics_.postRejected("invalid");
            return fail(Route::scorePost, http::status::bad_request, rejection->reason, false);
        }
        ScorePost post = std::get<ScorePost>(std::move(parsed));
        deviceShort_ = shortDeviceId(post.deviceId);
        if (!server_.rateLimiter_.allow(address_, post.deviceId)) {
            server_.metrics_.postRejected("rate");
            auto res = textResponse(http::status::too_many_requests, "too many score posts; slow down\n");
            res->set(http::field::retry_after, "1");
            return send(res);
        }
        // The device's key proves it is the one that first posted under its id (see checkPost).
        auto keys = request_.equal_range("X-Device-Key");
        if (keys.first != keys.second) {
            std::string_view key = toStd(keys.first->value());
            if (std::next(keys.first) != keys.second || !validDeviceKey(key)) {
                server_.metrics_.postRejected("invalid");
                return fail(Route::scorePost, http::status::bad_request,
                            "X-Device-Key must be 32 to 128 of A-Z a-z 0-9 - _", false);
            }
            post.keyHash = deviceKeyHash(key);
        }
        // The answer waits for the store (the threads keep running: run() holds work until every
        // session has ended). The store's thread keeps the callback after calling it, so the callback
        // hands the session to the answer's handler and keeps nothing of asio (a strand executor in it
        // would outlive the server): it posts to the session's event loop, then to the session.
        server_.store_.submit(std::move(post), [self = shared_from_this()](PostResult result) mutable {
            asio::io_context& io = self->stream_.get_executor().get_inner_executor().context();
            asio::post(io, [self = std::move(self), result] {
                asio::dispatch(self->stream_.get_executor(), [self, result] {
                    if (result.kind == PostResult::stored) {
                        self->sendPrebuilt(200, postOkHeaders, {}, {},
                                           self->request_.method() == http::verb::head ? "" : postOkBody, nullptr);
                    } else if (result.kind == PostResult::forbidden) {
                        self->server_.metrics_.postRejected("forbidden");
                        self->fail(Route::scorePost, http::status::forbidden,
                                   "this device id is held by another device's key", false);
                    } else if (result.kind == PostResult::implausible) {
                        self->server_.metrics_.postRejected("implausible");
                        self->fail(Route::scorePost, http::status::unprocessable_entity,
                                   "score rises faster than play allows", false);
                    } else {
                        self->server_.metrics_.postRejected("store");
                        self->send(self->textResponse(http::status::service_unavailable,
                                                      "score not stored; try again later\n"));
                    }
                });
            });
        });
    }

    void leaderboard(std::string_view rest) {
        route_ = Route::leaderboard;
        auto parsed = parseBoardPath(rest);
        if (auto* rejection = std::get_if<Rejection>(&parsed)) {
            return fail(Route::leaderboard, http::status::bad_request, rejection->reason, false);
        }
        auto request = std::get<BoardRequest>(std::move(parsed));
        deviceShort_ = shortDeviceId(request.deviceId);
        // The top list this thread rendered last: the store leaves it out of the view while it holds.
        std::shared_ptr<const TopTable> table = threadTop;
        TopStamp known = table ? table->stamp : TopStamp{};
        BoardReader* reader = server_.loopOf(stream_.get_executor().get_inner_executor().context()).boardReader.get();
        if (!reader) {
            std::optional<BoardView> view;
            try {
                view = server_.store_.boardFor(request.deviceId, boardTop, boardAround, known);
            } catch (const StoreError& e) {
                logLine(LogLevel::error, std::string("board read failed: ") + e.what());
            }
            return leaderboardPage(std::move(view), request, std::move(table));
        }
        // A networked store: read on this event loop without waiting, then answer on this session.
        reader->read(
            request.deviceId, boardTop, boardAround, known,
            [self = shared_from_this(), request, table = std::move(table)](std::optional<BoardView> view) mutable {
                asio::dispatch(
                    self->stream_.get_executor(),
                    [self, view = std::move(view), request = std::move(request), table = std::move(table)]() mutable {
                        self->leaderboardPage(std::move(view), request, std::move(table));
                    });
            });
    }

    void leaderboardPage(std::optional<BoardView> view, const BoardRequest& request,
                         std::shared_ptr<const TopTable> table) {
        if (!view) {
            return fail(Route::leaderboard, http::status::service_unavailable,
                        "leaderboard unavailable; try again later", false);
        }
        if (!view->topOmitted || !table || table->stamp != view->topStamp) {
            table = makeTopTable(std::move(view->top), view->topStamp);
            if (view->topStamp.source != 0) threadTop = table;
        }
        // The page's own part is rendered into this connection's buffer; the shared top table is sent
        // from the table itself, which the answer holds until it is written.
        page_.reserve(4096);
        PageParts parts = renderPage(page_, *table, *view, request);
        std::size_t size = page_.size() + parts.top.size() + parts.tail.size();
        char* end = std::to_chars(lengthLine_.data(), lengthLine_.data() + 32, size).ptr;
        std::memcpy(end, "\r\n", 2);
        std::string_view length(lengthLine_.data(), static_cast<std::size_t>(end + 2 - lengthLine_.data()));
        std::string_view contentLength = "Content-Length: ";
        if (request_.method() == http::verb::head) {
            return sendPrebuilt(200, pageHeaders, contentLength, length, {}, nullptr);
        }
        sendPrebuilt(200, pageHeaders, contentLength, length, page_, std::move(table), parts.top, parts.tail);
    }

    void healthz() {
        route_ = Route::healthz;
        StoreHealth health = server_.store_.health();
        bool ready = health.ready && !server_.stopping();
        nlohmann::json body{
            {"status", server_.stopping() ? "stopping" : (ready ? "ready" : "not ready")},
            {"store", {{"backend", health.backend}, {"state", health.state}, {"players", health.players}}},
        };
        auto res = textResponse(ready ? http::status::ok : http::status::service_unavailable, body.dump() + "\n",
                                "application/json");
        res->set(http::field::cache_control, "no-store");
        send(res);
    }

    void metrics() {
        route_ = Route::metrics;
        auto res = textResponse(http::status::ok, server_.metrics_.render(server_.store_.health()),
                                "text/plain; version=0.0.4; charset=utf-8");
        res->set(http::field::cache_control, "no-store");
        send(res);
    }

    void webFile(std::string_view path) {
        route_ = Route::web;
        StaticResponse file = server_.files_.get(path, toStd(request_[http::field::accept_encoding]),
                                                 toStd(request_[http::field::if_none_match]));
        if (file.status == 404) return fail(Route::web, http::status::not_found, "not found", false);
        bool withBody = file.status == 200 && request_.method() != http::verb::head;
        sendPrebuilt(file.status, file.headers(), {}, {}, withBody ? file.body() : std::string_view(), file.file);
    }

    // Writes an answer of header lines built ahead (each ending in CRLF; `extra1` and `extra2` are
    // appended to them) and a body (in up to three parts) that `hold` (or the session) keeps alive until written: no
    // response object and no serializer, so nothing is allocated or formatted per request.
    void sendPrebuilt(int status, std::string_view headers, std::string_view extra1, std::string_view extra2,
                      std::string_view body, std::shared_ptr<const void> hold, std::string_view body2 = {},
                      std::string_view body3 = {}) {
        bool keepAlive = !forceClose_ && request_.keep_alive() && !server_.stopping();
        unsigned version = request_.version();
        status_ = status;
        hold_ = std::move(hold);
        std::array<asio::const_buffer, 8> buffers{asio::buffer(statusLine(version, status)),
                                                  asio::buffer(headers),
                                                  asio::buffer(extra1),
                                                  asio::buffer(extra2),
                                                  asio::buffer(connectionEnd(version, keepAlive)),
                                                  asio::buffer(body),
                                                  asio::buffer(body2),
                                                  asio::buffer(body3)};
        stream_.expires_after(server_.options_.writeTimeout);
        asio::async_write(stream_, buffers,
                          [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t bytes) {
                              self->onWrite(ec, bytes, keepAlive);
                          });
    }

    std::shared_ptr<http::response<http::string_body>> textResponse(http::status status, std::string body,
                                                                    const char* type = "text/plain; charset=utf-8") {
        auto res = std::make_shared<http::response<http::string_body>>(status, request_.version());
        res->set(http::field::server, "velmora-server");
        res->set(http::field::content_type, type);
        res->set("X-Content-Type-Options", "nosniff");
        std::size_t length = body.size();
        if (request_.method() != http::verb::head) res->body() = std::move(body);
        res->content_length(length);
        return res;
    }

    void methodNotAllowed(Route route, const char* allow) {
        route_ = route;
        auto res = textResponse(http::status::method_not_allowed, "method not allowed\n");
        res->set(http::field::allow, allow);
        send(res);
    }

    // `closeAfter`: the request could not be read whole, so the connection cannot be reused.
    void fail(Route route, http::status status, std::string reason, bool closeAfter = true) {
        route_ = route;
        if (closeAfter) {
            request_ = {};
            request_.version(11);
            forceClose_ = true;
        }
        send(textResponse(status, reason + "\n"));
    }

    template <class Body>
    void send(std::shared_ptr<http::response<Body>> res, std::shared_ptr<const void> hold = nullptr) {
        bool keepAlive = !forceClose_ && request_.keep_alive() && !server_.stopping();
        res->keep_alive(keepAlive);
        status_ = static_cast<int>(res->result_int());
        response_ = res;
        hold_ = std::move(hold);
        stream_.expires_after(server_.options_.writeTimeout);
        http::async_write(stream_, *res,
                          [self = shared_from_this(), res, keepAlive](beast::error_code ec, std::size_t bytes) {
                              self->onWrite(ec, bytes, keepAlive);
                          });
    }

    void onWrite(beast::error_code ec, std::size_t bytes, bool keepAlive) {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        server_.metrics_.record(route_, status_, seconds);
        if (logEnabled(LogLevel::info)) {
            thread_local std::string path;
            std::string_view target(request_.target().data(), request_.target().size());
            loggedPath(path, target.substr(0, target.find('?')), route_, deviceShort_);
            logRequest(toStd(request_.method_string()), path, status_, bytes, static_cast<std::int64_t>(seconds * 1e6),
                       route_ == Route::scorePost ? std::string_view(deviceShort_) : std::string_view());
        }
        response_.reset();
        hold_.reset();
        // The page's buffer goes with its answer, so idle keep-alive connections hold no 16 KB each.
        if (!page_.empty()) std::string().swap(page_);
        deviceShort_.clear();
        if (ec) return close();
        if (!keepAlive) return lingeringClose();
        read();
    }

    void close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.socket().close(ec);
    }

    // After a last answer: send the FIN, then read and drop what the client still sends (up to a
    // second and 1 MiB) before closing. Closing with unread bytes would send a reset, which can
    // destroy the answer before the client has read it.
    void lingeringClose() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        if (ec) return close();
        drained_ = 0;
        stream_.expires_after(std::chrono::seconds(1));
        drain();
    }

    void drain() {
        buffer_.consume(buffer_.size());
        stream_.async_read_some(buffer_.prepare(1024),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->drained_ += n;
                                    if (ec || self->drained_ > (1u << 20)) return self->close();
                                    self->drain();
                                });
    }

    beast::basic_stream<tcp, ConnectionStrand> stream_;
    HttpServer& server_;
    // Holds at most one header block (and a little of what follows): a chunk line or a trailer section
    // that needs more is refused rather than buffered.
    beast::flat_buffer buffer_{server_.options_.maxHeaderBytes + 1024};
    std::size_t consumed_ = 0;  // bytes of the current request taken by the parser
    std::size_t drained_ = 0;   // bytes dropped while closing
    std::optional<http::request_parser<http::string_body>> parser_;
    http::request<http::string_body> request_;
    std::shared_ptr<void> response_;
    std::shared_ptr<const void> hold_;
    std::string address_;
    std::string deviceShort_;
    std::string page_;                   // the leaderboard page being written
    std::array<char, 40> lengthLine_{};  // its Content-Length value
    Route route_ = Route::other;
    int status_ = 0;
    bool reading_ = false;
    bool headerChecked_ = false;
    bool idleClosed_ = false;
    // Place among the connections waiting for a request (HttpServer::waiting_; under its stateMutex_).
    std::list<std::weak_ptr<Session>>::iterator waitingAt_;
    bool waitingListed_ = false;
    bool shedding_ =
        false;  // chosen to make room; counted in HttpServer::shedding_ until it ends     // the stopping server sent
                // its FIN to this idle connection  // the current request's framing and Expect have been looked at
    bool forceClose_ = false;
    std::chrono::steady_clock::time_point started_;
};

namespace {

// A connection over its address's cap: one short answer, then the connection is closed once the
// client has had a moment to read it (closing at once with its request unread would reset it).
class Refusal : public std::enable_shared_from_this<Refusal> {
public:
    Refusal(ConnectionSocket socket, std::function<void()> ended)
        : stream_(std::move(socket)), ended_(std::move(ended)) {}
    ~Refusal() { ended_(); }

    void start() {
        static constexpr std::string_view answer =
            "HTTP/1.1 429 Too Many Requests\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 45\r\n"
            "Retry-After: 5\r\nConnection: close\r\n\r\ntoo many open connections from your address\r\n";
        stream_.expires_after(std::chrono::seconds(1));
        asio::async_write(stream_, asio::buffer(answer.data(), answer.size()),
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->close();
                              self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
                              self->drain();
                          });
    }

private:
    void drain() {
        stream_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            self->drain();
        });
    }
    void close() {
        beast::error_code ignored;
        stream_.socket().close(ignored);
    }

    beast::basic_stream<tcp, ConnectionStrand> stream_;
    std::function<void()> ended_;
    std::array<char, 1024> scratch_{};
};

}  // namespace

std::size_t connectionCapacity(std::size_t maxConnections) {
    if (maxConnections != 0) return maxConnections;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 10000;
    std::size_t descriptors = static_cast<std::size_t>(limit.rlim_cur);
    return descriptors > 128 + 16 ? descriptors - 128 : 16;
}

HttpServer::HttpServer(ServerOptions options, Store& store)
    : options_(std::move(options)),
      store_(store),
      rateLimiter_(options_.postRate, options_.postRate > 0 ? options_.devicePostRate : 0),
      files_(options_.webRoot, options_.pageOrigins),
      capacity_(connectionCapacity(options_.maxConnections)) {
    const int threads = std::max(1, options_.threads);
    tcp::endpoint endpoint(asio::ip::make_address(options_.host), options_.port);
    for (int i = 0; i < threads; ++i) {
        auto loop = std::make_unique<Loop>();
        // One connection to a networked store per loop: its pages pipeline on it.
        loop->boardReader = store_.boardReader(loop->io, 1);
        loop->acceptor.open(endpoint.protocol());
        loop->acceptor.set_option(asio::socket_base::reuse_address(true));
        loop->acceptor.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>(true));
        loop->acceptor.bind(endpoint);
        loop->acceptor.listen(asio::socket_base::max_listen_connections);
        if (i == 0) endpoint.port(loop->acceptor.local_endpoint().port());  // port 0: the others take the same
        loops_.push_back(std::move(loop));
    }
    port_ = endpoint.port();
    signals_ = std::make_unique<asio::signal_set>(loops_.front()->io);
    if (!files_.rootExists()) {
        logLine(LogLevel::warn, "web folder " + options_.webRoot + " not found; only the leaderboard paths answer");
    }
    if (options_.handleSignals) {
        signals_->add(SIGINT);
        signals_->add(SIGTERM);
        signals_->async_wait([this](const beast::error_code& ec, int signal) {
            if (ec) return;
            logLine(LogLevel::info, "signal " + std::to_string(signal) + ": stopping");
            stop();
        });
    }
    for (auto& loop : loops_) accept(*loop);
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::accept(Loop& loop) {
    loop.acceptor.async_accept(asio::make_strand(loop.io),
                               [this, &loop](beast::error_code ec, ConnectionSocket socket) {
                                   if (ec) {
                                       if (ec == asio::error::operation_aborted || !loop.acceptor.is_open()) return;
                                       return acceptFailed(loop, ec);
                                   }
                                   loop.acceptBackoff = std::chrono::milliseconds(0);
                                   admit(std::move(socket));
                                   if (!stopping_) accept(loop);
                               });
}

// Out of descriptors (or memory), an accept tried again at once fails again at once: pause, from
// 5 ms doubling up to 100 ms, and report at most once a second with the count since the last line.
void HttpServer::acceptFailed(Loop& loop, const beast::error_code& ec) {
    {
        std::lock_guard lock(acceptReportMutex_);
        ++acceptFailures_;
        auto now = std::chrono::steady_clock::now();
        if (now - lastAcceptReport_ >= std::chrono::seconds(1)) {
            logLine(LogLevel::warn, "accept failed: " + ec.message() + " (" + std::to_string(acceptFailures_) +
                                        " times since the last report); retrying after a pause");
            acceptFailures_ = 0;
            lastAcceptReport_ = now;
        }
    }
    loop.acceptBackoff =
        std::clamp(loop.acceptBackoff * 2, std::chrono::milliseconds(5), std::chrono::milliseconds(100));
    loop.acceptRetry.expires_after(loop.acceptBackoff);
    loop.acceptRetry.async_wait([this, &loop](const beast::error_code& e) {
        if (!e && !stopping_) accept(loop);
    });
}

void HttpServer::admit(ConnectionSocket socket) {
    beast::error_code ignored;
    std::string address;
    auto endpoint = socket.remote_endpoint(ignored);
    // Limits count by address group (IPv4 /24, IPv6 /64): one machine or subscriber holds many addresses.
    if (!ignored) address = addressGroup(endpoint.address());
    std::unique_lock lock(stateMutex_);
    bool full = sessions_ - shedding_ >= capacity_;
    std::size_t& fromAddress = perAddress_[address];
    if (options_.maxConnectionsPerAddress != 0 && fromAddress >= options_.maxConnectionsPerAddress) {
        // Refusals hold a descriptor for up to a second; under a flood beyond 1,024 of them, or with
        // every slot taken, close at once.
        if (refusing_ >= 1024 || full) {
            lock.unlock();
            socket.close(ignored);
            return;
        }
        ++refusing_;
        lock.unlock();
        std::make_shared<Refusal>(std::move(socket), [this] {
            std::lock_guard relock(stateMutex_);
            --refusing_;
        })->start();
        return;
    }
    std::shared_ptr<Session> victim;
    if (full) {
        // Full: the connection that has waited longest for a request (idle or slow) makes room, so a
        // new client that sends a whole request is served. Few at a time, so the descriptors of the
        // ones still closing stay within the reserve.
        while (!waiting_.empty() && shedding_ < kShedAtOnce && !victim) {
            victim = waiting_.front().lock();
            waiting_.front().reset();
            waiting_.pop_front();
            if (victim && !victim->shedding_) {
                victim->waitingListed_ = false;
                victim->shedding_ = true;
                ++shedding_;
            } else {
                victim.reset();
            }
        }
        if (!victim) {
            if (fromAddress == 0) perAddress_.erase(address);
            lock.unlock();
            socket.close(ignored);
            return;
        }
    }
    ++fromAddress;
    ++sessions_;
    lock.unlock();
    if (victim) victim->shed();
    socket.set_option(tcp::no_delay(true), ignored);
    auto session = std::make_shared<Session>(std::move(socket), *this, std::move(address));
    {
        std::lock_guard relock(stateMutex_);
        if (live_.size() > 1024 && live_.size() > 2 * sessions_) {
            std::erase_if(live_, [](const auto& w) { return w.expired(); });
        }
        live_.push_back(session);
    }
    session->start();
}

bool HttpServer::waitingForRequest(Session& session) {
    std::lock_guard lock(stateMutex_);
    if (session.waitingListed_) waiting_.erase(session.waitingAt_);
    session.waitingAt_ = waiting_.insert(waiting_.end(), session.weak_from_this());
    session.waitingListed_ = true;
    return sessions_ >= capacity_ - capacity_ / 8;
}

void HttpServer::requestArrived(Session& session) {
    std::lock_guard lock(stateMutex_);
    if (!session.waitingListed_) return;
    waiting_.erase(session.waitingAt_);
    session.waitingListed_ = false;
}

void HttpServer::sessionEnded(const std::string& address, Session& session) {
    std::lock_guard lock(stateMutex_);
    --sessions_;
    if (session.waitingListed_) waiting_.erase(session.waitingAt_);
    if (session.shedding_) --shedding_;
    if (auto it = perAddress_.find(address); it != perAddress_.end() && --it->second == 0) perAddress_.erase(it);
    stateChanged_.notify_all();
}

void HttpServer::stop() {
    std::lock_guard lock(stateMutex_);
    stopRequested_ = true;
    stateChanged_.notify_all();
}

void HttpServer::beginStop() {
    stopping_ = true;
    for (auto& each : loops_) {
        asio::post(each->io, [&loop = *each] {
            beast::error_code ec;
            loop.acceptor.close(ec);
            loop.acceptRetry.cancel();
        });
    }
    asio::post(loops_.front()->io, [this] {
        beast::error_code ec;
        signals_->cancel(ec);
        std::vector<std::shared_ptr<Session>> open;
        {
            std::lock_guard lock(stateMutex_);
            for (auto& w : live_)
                if (auto s = w.lock()) open.push_back(std::move(s));
            live_.clear();
        }
        for (auto& s : open) s->stopIdle();
    });
}

// An exception that escapes a handler unwinds out of run(): the handler, and with it the session it
// held, is gone by then, so that connection alone ends. Log it and go on serving.
void HttpServer::runEventLoop(asio::io_context& io) {
    for (;;) {
        try {
            io.run();
            return;
        } catch (const std::exception& e) {
            metrics_.connectionException();
            logLine(LogLevel::error, std::string("a connection ended on an exception: ") + e.what());
        } catch (...) {
            metrics_.connectionException();
            logLine(LogLevel::error, "a connection ended on an unknown exception");
        }
    }
}

HttpServer::Loop& HttpServer::loopOf(asio::io_context& io) {
    for (auto& loop : loops_)
        if (&loop->io == &io) return *loop;
    return *loops_.front();
}

void HttpServer::run() {
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::vector<std::thread> threads;
    for (auto& loop : loops_) {
        work.push_back(asio::make_work_guard(loop->io));
        threads.emplace_back([this, &io = loop->io] { runEventLoop(io); });
    }
    {
        std::unique_lock lock(stateMutex_);
        stateChanged_.wait(lock, [&] { return stopRequested_; });
    }
    beginStop();
    {
        // Open requests finish (posts get their answers); then the threads run out of work.
        std::unique_lock lock(stateMutex_);
        if (!stateChanged_.wait_for(lock, options_.stopGrace, [&] { return sessions_ == 0; })) {
            logLine(LogLevel::warn,
                    "stop: " + std::to_string(sessions_) + " connections still open after grace period");
        }
    }
    work.clear();
    for (auto& loop : loops_) loop->io.stop();
    for (auto& t : threads) t.join();
}

}  // namespace velmora::server

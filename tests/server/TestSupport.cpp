/*
 * Starts real processes for the server tests and talks to them over loopback sockets. ChildProcess
 * forks a program, owns its pid and reaps it; a pid_ of -1 means that no child is held.
 * RedisServer builds on it: it takes a port from freePort, launches redis-server as a ChildProcess
 * and accepts it once redisPid reports the very pid that was forked. HttpClient keeps one
 * connection across requests and reconnects after a response that ended it, while rawExchange and
 * trickleExchange write plain bytes and collect the answer through readUntilClosed.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <hiredis/hiredis.h>
#include <random>
#include <stdexcept>
#include <thread>

#ifndef VELMORA_TEST_SCRATCH
#define VELMORA_TEST_SCRATCH "/tmp"
#endif

namespace velmora::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

ScratchDir::ScratchDir(const std::string& name) {
    std::random_device rd;
    // The pid and a random number keep runs of the same test side by side out of each other's
    // folders.
    path_ = std::filesystem::path(VELMORA_TEST_SCRATCH) /
            (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(rd() % 1000000));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

unsigned short freePort() {
    asio::io_context io;
    // Port 0 lets the kernel pick a free port. The acceptor closes on return, so the port is not
    // reserved and the caller must cope with losing it, as RedisServer's constructor does by
    // trying again.
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

// argv must hold at least the program name, which is looked up on PATH. Failures in the child
// don't throw here: they show as exit status 126 (chdir failed) or 127 (exec failed). A relative
// log path is resolved inside cwd, because the chdir comes first.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& log,
                           const std::filesystem::path& cwd, const std::map<std::string, std::string>& env) {
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be written twice.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        for (auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        // Appending keeps the output of earlier processes when a restart uses the same log.
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
        }
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        // execvp finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

// The source gives up its pid, so just one object kills and reaps the child.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far is killed and reaped before its pid is overwritten; otherwise it
        // would run on with no owner.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    // WNOHANG gives 0 while the child has not ended. A child stopped by SIGSTOP counts as running
    // too, since WUNTRACED is not set.
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;  // reaped: the id may be another process's by now
    return false;
}

void ChildProcess::signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
}

int ChildProcess::wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return -1;
    auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // Polls, because waitpid has no timeout of its own. A limit of zero skips the loop and kills
    // the child at once.
    while (std::chrono::steady_clock::now() < until) {
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            // Death by a signal is reported as a shell does: SIGKILL (9) gives 128 + 9 = 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return -1;
}

bool waitForPort(unsigned short port, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        // Each try gets a new socket, since the state of one whose connect failed is not
        // specified. Success shows that something listens on the port, not which process it is.
        asio::io_context io;
        tcp::socket socket(io);
        beast::error_code ec;
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
        if (!ec) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

namespace {
// The process id of the Redis ready on a port (0: none answers, or it is still loading). Tests running side by side may
// be handed the same free port; only the Redis this test started counts as started.
pid_t redisPid(unsigned short port) {
    timeval tv{0, 200000};
    redisContext* c = redisConnectWithTimeout("127.0.0.1", port, tv);
    if (!c) return 0;
    pid_t pid = 0;
    // hiredis can return a context that carries an error; it takes no commands but must still be
    // freed below.
    auto* ping = c->err ? nullptr : static_cast<redisReply*>(redisCommand(c, "PING"));
    // PONG arrives as a status reply, whereas a Redis still loading answers with an error reply.
    bool ready = ping && ping->type == REDIS_REPLY_STATUS;  // not while it loads its data
    if (ping) freeReplyObject(ping);
    if (ready) {
        auto* r = static_cast<redisReply*>(redisCommand(c, "INFO server"));
        if (r && r->type == REDIS_REPLY_STRING) {
            std::string_view info(r->str, r->len);
            auto at = info.find("process_id:");
            // 11 is the length of "process_id:". From "process_id:4242" atol reads 4242 and stops
            // at the line end.
            if (at != std::string_view::npos) pid = static_cast<pid_t>(std::atol(r->str + at + 11));
        }
        if (r) freeReplyObject(r);
    }
    redisFree(c);
    return pid;
}
}  // namespace

RedisServer::RedisServer(const std::filesystem::path& dir) : dir_(dir) {
    std::filesystem::create_directories(dir_);
    if (::access("/usr/bin/redis-server", X_OK) != 0 && ::system("command -v redis-server >/dev/null 2>&1") != 0)
        throw std::runtime_error("redis-server is not installed (scripts/bootstrap installs it)");
    // Another process may grab the port between freePort and the bind, so each attempt asks for a
    // new one. start reports failure by setting port_ to 0.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = freePort();
        start();
        if (port_ != 0) return;
    }
    throw std::runtime_error("redis-server did not start; see " + (dir_ / "redis.log").string());
}

void RedisServer::start() {
    // "--daemonize no" keeps the server in the forked process, so the pid in process_ is the one
    // that INFO reports.
    process_ = ChildProcess({"redis-server", "--port", std::to_string(port_), "--bind", "127.0.0.1", "--dir",
                             dir_.string(), "--appendonly", "yes", "--appendfsync", "always", "--save", "",
                             "--daemonize", "no", "--protected-mode", "yes", "--logfile", ""},
                            dir_ / "redis.log");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        if (redisPid(port_) == process_.pid()) return;
        // A server that has already exited, for example because its port was taken, ends the wait
        // early.
        if (!process_.running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Assigning an empty ChildProcess kills and reaps a server that runs but did not become ready
    // in time.
    process_ = ChildProcess();
    port_ = 0;
}

RedisServer::~RedisServer() {
    // SIGTERM asks for an orderly shutdown. A server left stopped by hang can't act on it, so wait
    // runs out its 5 seconds and then uses SIGKILL. After kill9 both calls do nothing.
    process_.signal(SIGTERM);
    process_.wait(std::chrono::seconds(5));
}

// Needs a server that is up: a failed connection is passed over silently, and a stopped server
// would block the call, as no timeout is set.
void RedisServer::flush() {
    redisContext* c = redisConnect("127.0.0.1", port_);
    if (c && !c->err) {
        auto* r = static_cast<redisReply*>(redisCommand(c, "FLUSHALL"));
        if (r) freeReplyObject(r);
    }
    if (c) redisFree(c);
}

void RedisServer::kill9() {
    process_.signal(SIGKILL);
    // Reaping here makes sure the old process is gone before restart binds the same port.
    process_.wait(std::chrono::seconds(5));
}

void RedisServer::signal(int sig) { process_.signal(sig); }

bool RedisServer::stopped() const {
    // With no child held the pid is -1, the file doesn't exist and the empty text gives false.
    std::ifstream in("/proc/" + std::to_string(process_.pid()) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last parenthesis is searched for because the name itself may contain some. In "4242
    // (redis-server) T 1" the state sits two characters after it.
    auto name = stat.rfind(')');  // the state follows the command name in parentheses
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'T';
}

bool RedisServer::hang(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    process_.signal(SIGSTOP);
    while (!stopped()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Call it once the old process has ended, as after kill9: start forks the new server before the
// assignment there kills one still held.
void RedisServer::restart() {
    // start clears port_ on failure, so the message needs this copy.
    unsigned short port = port_;
    start();
    if (port_ == 0) throw std::runtime_error("redis-server did not restart on port " + std::to_string(port));
}

std::string HttpResponse::header(const std::string& name) const {
    // Names are stored in lower case and compared exactly, so pass "content-type". A missing
    // header and an empty one both give an empty string.
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

struct HttpClient::Impl {
    // Declared before stream, so that it is destroyed after the stream that uses it.
    asio::io_context io;
    std::optional<beast::tcp_stream> stream;
    beast::flat_buffer buffer;
    unsigned short port;
    bool open = false;

    void connect() {
        stream.emplace(io);
        stream->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        // The buffer keeps bytes read past one response for the next; those of an old connection
        // must not leak into a new one.
        buffer.clear();
        open = true;
    }
};

HttpClient::HttpClient(unsigned short port) : impl_(std::make_unique<Impl>()) {
    impl_->port = port;
    impl_->connect();
}

HttpClient::~HttpClient() {
    beast::error_code ec;
    if (impl_->stream) impl_->stream->socket().shutdown(tcp::socket::shutdown_both, ec);
}

// Tells whether the last response left the connection open. It doesn't probe the socket, so a
// later close by the server goes unseen here.
bool HttpClient::connected() const { return impl_->open; }

HttpResponse HttpClient::request(const std::string& method, const std::string& target, const std::string& body,
                                 const std::map<std::string, std::string>& headers) {
    if (!impl_->open) impl_->connect();
    http::request<http::string_body> req;
    req.method_string(method);
    req.target(target);
    req.version(11);
    req.set(http::field::host, "127.0.0.1");
    // Set after Host, so a caller can replace that too.
    for (auto& [k, v] : headers) req.set(k, v);
    // An empty POST also passes through prepare_payload, which gives it a Content-Length of 0.
    if (!body.empty() || method == "POST") {
        req.body() = body;
        req.prepare_payload();
    }
    impl_->stream->expires_after(std::chrono::seconds(10));
    http::write(*impl_->stream, req);
    http::response_parser<http::string_body> parser;
    // 64 << 20 is 64 MiB; a longer body makes the read throw.
    parser.body_limit(64 << 20);
    // A HEAD response may announce a length yet carries no body, so without this the read would
    // wait for bytes that don't come.
    if (method == "HEAD") parser.skip(true);
    http::read(*impl_->stream, impl_->buffer, parser);
    auto res = parser.release();
    HttpResponse out;
    out.status = static_cast<int>(res.result_int());
    for (auto& field : res) {
        std::string name(field.name_string().data(), field.name_string().size());
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // When a field is repeated, the last value replaces the earlier ones.
        out.headers[name] = std::string(field.value().data(), field.value().size());
    }
    out.body = std::move(res.body());
    // After a response such as "Connection: close" the stream is dropped, and the next request
    // connects anew.
    if (!res.keep_alive()) {
        beast::error_code ec;
        impl_->stream->socket().close(ec);
        impl_->stream.reset();
        impl_->open = false;
    }
    return out;
}

HttpResponse HttpClient::postForm(const std::string& body) {
    return request("POST", "/post/korvex/score/", body, {{"Content-Type", "application/x-www-form-urlencoded"}});
}

HttpResponse HttpClient::get(const std::string& target, const std::map<std::string, std::string>& headers) {
    return request("GET", target, "", headers);
}

namespace {
// Everything readable until the peer closes, an error, or (on a non-blocking socket) nothing more.
template <class Stream> std::string readUntilClosed(Stream& stream) {
    // The end of the stream arrives as an error code and is the normal way out, so callers can't
    // tell a close from a failure.
    beast::error_code ec;
    std::string out;
    char chunk[4096];
    for (;;) {
        std::size_t n = stream.read_some(asio::buffer(chunk), ec);
        out.append(chunk, n);
        if (ec) break;
    }
    return out;
}
}  // namespace

std::string rawExchange(unsigned short port, const std::string& bytes, std::chrono::milliseconds limit,
                        const std::string& from) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.socket().open(tcp::v4());
    // Binding before the connect sets the source address the server sees; port 0 leaves the port
    // to the kernel.
    stream.socket().bind(tcp::endpoint(asio::ip::make_address(from), 0));
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    stream.expires_after(limit);
    beast::error_code ec;
    // A write error is ignored, so an answer sent before the server closed can still be read.
    asio::write(stream, asio::buffer(bytes), ec);
    return readUntilClosed(stream);
}

std::string trickleExchange(unsigned short port, const std::string& bytes, std::chrono::milliseconds pause) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    beast::error_code ec;
    for (char c : bytes) {
        asio::write(socket, asio::buffer(&c, 1), ec);
        if (ec) break;
        std::this_thread::sleep_for(pause);
    }
    // From here the read takes just what has arrived. The pause after the last byte is the time
    // the server has to answer.
    socket.non_blocking(true);
    return readUntilClosed(socket);
}

std::string urlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a byte above 127 could otherwise be negative, which breaks isalnum and the
    // shift. Byte 0xE9 gives 14 and 9, written as %E9.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Pairs come out in key order: b = "x y" and a = "1" give "a=1&b=x%20y".
std::string formBody(const std::map<std::string, std::string>& fields) {
    std::string out;
    for (auto& [k, v] : fields) {
        if (!out.empty()) out.push_back('&');
        out += urlEncode(k) + "=" + urlEncode(v);
    }
    return out;
}

}  // namespace velmora::test

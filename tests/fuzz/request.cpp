// The whole request path over a socket: each input is sent as raw bytes on a new connection to a
// server running in this process (parser, limits, routing, handlers, answers), then the connection is
// half-closed and the answer read to its end. Any input may be refused, but none may end the process,
// end a connection on an exception, hang the server or give an answer that is not HTTP.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "HttpServer.h"
#include "Log.h"

using namespace velmora::server;
namespace fs = std::filesystem;

namespace {

// Keeps posts in memory (a bounded map), so the handlers run without a disk.
class MemoryStore final : public Store {
public:
    void submit(ScorePost post, Done done) override {
        {
            std::lock_guard lock(mutex_);
            if (players_.size() > 4096) players_.clear();
            const PlayerRecord* current = nullptr;
            auto it = players_.find(post.deviceId);
            if (it != players_.end()) current = &it->second;
            bool usedSeq = false;
            PlayerRecord next = applyPost(current, post, ++seq_, &usedSeq);
            players_[post.deviceId] = next;
        }
        done(true);
    }
    BoardView board(std::string_view deviceId, std::size_t, std::size_t) override {
        BoardView view;
        std::lock_guard lock(mutex_);
        view.players = static_cast<std::int64_t>(players_.size());
        if (auto it = players_.find(std::string(deviceId)); it != players_.end()) {
            view.playerRank = 1;
            view.top.push_back({1, it->first, it->second.best, it->second.level});
        }
        return view;
    }
    std::optional<PlayerRecord> player(std::string_view deviceId) override {
        std::lock_guard lock(mutex_);
        auto it = players_.find(std::string(deviceId));
        if (it == players_.end()) return std::nullopt;
        return it->second;
    }
    StoreHealth health() override { return {"memory", true, "ok"}; }
    void close() override {}

private:
    std::mutex mutex_;
    std::map<std::string, PlayerRecord> players_;
    std::uint64_t seq_ = 0;
};

struct Fixture {
    MemoryStore store;
    std::unique_ptr<HttpServer> server;
    std::thread runner;

    Fixture() {
        setLogLevel(LogLevel::off);
        fs::path web = fs::temp_directory_path() / ("velmora-fuzz-request-" + std::to_string(::getpid()));
        fs::create_directories(web / "js");
        std::ofstream(web / "index.html") << "<!DOCTYPE html><title>game</title>" << std::string(1000, ' ');
        std::ofstream(web / "js" / "main.js") << "console.log(1);" << std::string(1000, ';');
        ServerOptions options;
        options.port = 0;
        options.webRoot = web.string();
        options.threads = 2;
        options.postRate = 0;
        options.maxConnectionsPerAddress = 0;
        options.readTimeout = std::chrono::milliseconds(2000);
        server = std::make_unique<HttpServer>(options, store);
        runner = std::thread([this] { server->run(); });
    }
};

Fixture& fixture() {
    static Fixture* instance = new Fixture;  // never destroyed: the server serves until the process ends
    return *instance;
}

// A new connection, from the next of many loopback addresses (127.1.0.1 and on), so that the
// connections of hundreds of inputs a second never run out of local ports. A server that accepts
// nothing for two seconds has stopped, which is a fault.
int connectTo(unsigned short port) {
    static std::uint32_t next = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) std::abort();
        timeval limit{5, 0};  // far beyond any answer; reaching it means the server hung
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl((127u << 24) | (1u << 16) | (next++ % 65000 + 1));
        ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::abort();
}

// Closed with a reset: this side sent its FIN first, and would otherwise keep the port a minute.
void closeAbruptly(int fd) {
    linger abrupt{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& f = fixture();
    std::uint64_t exceptionsBefore = f.server->connectionExceptions();
    int fd = connectTo(f.server->port());
    // The server may answer and close before it has read everything (a refused header): a failed
    // write then is expected, not a fault.
    std::size_t sent = 0;
    while (sent < size) {
        ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[16384];
    bool hung = false;
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            if (answer.size() < 256) answer.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) hung = true;
        break;
    }
    closeAbruptly(fd);
    if (hung) std::abort();
    if (!answer.empty() && answer.rfind("HTTP/1.1 ", 0) != 0 && answer.rfind("HTTP/1.0 ", 0) != 0) std::abort();
    // A connection that ended on an exception closed unanswered; the count follows the unwinding a
    // moment after the close, so an empty answer waits a little for it.
    if (answer.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (f.server->connectionExceptions() != exceptionsBefore) std::abort();
    return 0;
}

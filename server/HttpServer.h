// The HTTP front of velmora-server on Boost.Beast: keep-alive sessions on one event loop per thread,
// limits on request size and time, routing, and a graceful stop that answers every post it took.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "Metrics.h"
#include "RateLimiter.h"
#include "StaticFiles.h"
#include "Store.h"

namespace velmora::server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    unsigned short port = 8080;  // 0: any free port (see HttpServer::port)
    std::string webRoot = "build/web";
    // Origins besides the site's own that the game's page may post to and frame (its leaderboard,
    // when the game was built for a board on another origin), space-separated.
    std::string pageOrigins;
    int threads = 1;
    double postRate =
        20;  // score posts per second per address group (burst: ten seconds' worth); 0 turns every post limit off
    double devicePostRate = 1;  // score posts per second per device (burst of five); 0 turns this limit off
    // Open connections at most; 0: what the descriptor limit allows, less a reserve (see
    // connectionCapacity). When full, the connection that has waited longest for a request is
    // closed to make room; only when none is waiting is a new connection closed at once.
    std::size_t maxConnections = 0;
    // Beyond this many open connections from one address, new ones from it are refused with 429, so
    // no one client can take every slot. 0: no limit (behind a proxy, where everyone has its address).
    std::size_t maxConnectionsPerAddress = 256;
    std::size_t maxBodyBytes = 8 * 1024;
    std::size_t maxHeaderBytes = 8 * 1024;
    std::chrono::milliseconds readTimeout{15000};        // a whole request, from the first wait
    std::chrono::milliseconds pressedReadTimeout{3000};  // the same, while seven eighths of the slots are taken
    std::chrono::milliseconds writeTimeout{15000};
    std::chrono::milliseconds stopGrace{10000};  // longest wait for open requests at stop
    bool handleSignals = false;                  // stop on SIGTERM and SIGINT
};

class Session;

// The connection cap `maxConnections` gives (0: the descriptor limit less 128 for the store,
// the listener, logs and refusals; at least 16).
std::size_t connectionCapacity(std::size_t maxConnections);

// A connection's socket runs its handlers on its own strand. The executor type is concrete, not the
// type-erased default, so no operation copies an executor onto the heap.
using ConnectionStrand = boost::asio::strand<boost::asio::io_context::executor_type>;
using ConnectionSocket = boost::asio::ip::tcp::socket::rebind_executor<ConnectionStrand>::other;

class HttpServer {
public:
    HttpServer(ServerOptions options, Store& store);
    ~HttpServer();

    unsigned short port() const { return port_; }
    // Serves until stop() (or a signal); returns once every session has ended.
    void run();
    // Thread-safe; safe to call more than once.
    void stop();
    bool stopping() const { return stopping_.load(); }
    // Connections ended by an exception no handler expected (each logged once).
    std::uint64_t connectionExceptions() const { return metrics_.connectionExceptions(); }

private:
    friend class Session;

    // A connection's socket runs its handlers on its own strand. The executor type is concrete, not the
    // type-erased default, so no operation copies an executor onto the heap.
    using ConnectionStrand = boost::asio::strand<boost::asio::io_context::executor_type>;
    using ConnectionSocket = boost::asio::ip::tcp::socket::rebind_executor<ConnectionStrand>::other;
    struct Loop;
    void accept(Loop& loop);
    void acceptFailed(Loop& loop, const boost::system::error_code& ec);
    void admit(ConnectionSocket socket);
    void sessionEnded(const std::string& address, Session& session);
    // A session begins waiting for a request (true: the slots are nearly full), or has one.
    bool waitingForRequest(Session& session);
    void requestArrived(Session& session);
    void beginStop();
    void runEventLoop(boost::asio::io_context& io);
    Loop& loopOf(boost::asio::io_context& io);

    ServerOptions options_;
    Store& store_;
    Metrics metrics_;
    RateLimiter rateLimiter_;
    StaticFiles files_;

    std::atomic<bool> stopping_{false};
    std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    bool stopRequested_ = false;
    std::size_t sessions_ = 0;
    std::vector<std::weak_ptr<Session>> live_;
    std::unordered_map<std::string, std::size_t> perAddress_;  // open sessions by client address group
    std::size_t capacity_ = 0;                                 // see connectionCapacity
    // Sessions waiting for a request, longest first: the ones shed when a new connection finds no slot.
    std::list<std::weak_ptr<Session>> waiting_;
    std::size_t shedding_ = 0;  // shed sessions not yet ended
    static constexpr std::size_t kShedAtOnce = 64;
    std::size_t refusing_ = 0;  // refusals being written

    // One event loop per request thread, each with a listening socket of its own on the same port
    // (SO_REUSEPORT: the kernel spreads new connections over them), so the threads share no queue of
    // handlers; a connection lives on the loop that accepted it.
    struct Loop {
        boost::asio::io_context io{1};
        boost::asio::ip::tcp::acceptor acceptor{io};
        boost::asio::steady_timer acceptRetry{io};
        std::unique_ptr<BoardReader> boardReader;  // only for stores whose reads wait; on io
        // Accept errors (out of descriptors): retried after a growing pause.
        std::chrono::milliseconds acceptBackoff{0};
    };
    // Accept errors of every loop, reported at most once a second.
    std::mutex acceptReportMutex_;
    std::chrono::steady_clock::time_point lastAcceptReport_{};
    std::uint64_t acceptFailures_ = 0;
    // Last, so that handlers still queued at destruction (each holding a session that reports to the
    // members above) are destroyed first; the signal set on the first loop goes before the loops.
    std::vector<std::unique_ptr<Loop>> loops_;
    std::unique_ptr<boost::asio::signal_set> signals_;
    unsigned short port_ = 0;
};

}  // namespace velmora::server

// Helpers for the server tests: scratch folders, child processes, a local redis-server, and a
// small HTTP client that can also send raw bytes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Store.h"

namespace velmora::test {

// A fresh folder under the build tree, removed when the object goes.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name);
    ~ScratchDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

unsigned short freePort();

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& log,
                 const std::filesystem::path& cwd = {}, const std::map<std::string, std::string>& env = {});
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;

    pid_t pid() const { return pid_; }
    bool running();  // false once it has ended (it is then reaped, and nothing is sent to its old id)
    void signal(int sig);
    int wait(std::chrono::milliseconds limit);  // exit status, or -1 if it did not end in time (then killed)

private:
    pid_t pid_ = -1;
};

// redis-server from the system, on a free loopback port, with its files in `dir`. An append-only
// file synced at every write makes an acknowledged write survive a kill of redis itself.
class RedisServer {
public:
    explicit RedisServer(const std::filesystem::path& dir);
    ~RedisServer();
    unsigned short port() const { return port_; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    void flush();
    void kill9();
    void restart();        // same port and files
    void signal(int sig);  // SIGSTOP / SIGCONT: a Redis that hangs and comes back
    // SIGSTOP, then waits until the kernel shows the process stopped (kill returns before the
    // target has stopped, and it may still answer meanwhile). False if it never stopped within `limit`.
    bool hang(std::chrono::milliseconds limit = std::chrono::seconds(5));
    bool stopped() const;  // the process is stopped now

private:
    void start();
    std::filesystem::path dir_;
    unsigned short port_ = 0;
    ChildProcess process_;
};

bool waitForPort(unsigned short port, std::chrono::milliseconds limit);

struct HttpResponse {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string header(const std::string& name) const;
};

class HttpClient {
public:
    explicit HttpClient(unsigned short port);
    ~HttpClient();
    HttpResponse request(const std::string& method, const std::string& target, const std::string& body = "",
                         const std::map<std::string, std::string>& headers = {});
    HttpResponse postForm(const std::string& body);
    HttpResponse get(const std::string& target, const std::map<std::string, std::string>& headers = {});
    bool connected() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Sends `bytes` on a new connection (from the loopback address `from`) and returns everything read
// until the server closes it or `limit` passes.
std::string rawExchange(unsigned short port, const std::string& bytes, std::chrono::milliseconds limit,
                        const std::string& from = "127.0.0.1");

// Sends `bytes` one at a time, `pause` apart, stopping when the server closes; returns what it read.
std::string trickleExchange(unsigned short port, const std::string& bytes, std::chrono::milliseconds pause);

std::string formBody(const std::map<std::string, std::string>& fields);
std::string urlEncode(const std::string& text);

}  // namespace velmora::test

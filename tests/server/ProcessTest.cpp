// The real velmora-server binary: defaults and environment, a stop on SIGTERM, and kill -9 under a
// stream of posts losing no acknowledged post.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "StoreFixture.h"

using namespace velmora::server;
using namespace velmora::test;

namespace {

std::string post(const std::string& device, std::int64_t score) {
    return formBody({{"status", "postScore"},
                     {"deviceID", device},
                     {"score", std::to_string(score)},
                     {"userData", "{\"levelNumber\": " + std::to_string(1 + score % 50) + "}"}});
}

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Posts increasing scores per device from several clients, one at a time each, and remembers the
// last score the server acknowledged for each device.
class PostStream {
public:
    // Scores start at `from`; acked() is from - 1 for a client that got no answer.
    PostStream(unsigned short port, int clients, std::int64_t from = 0)
        : acked_(static_cast<std::size_t>(clients), from - 1) {
        for (int c = 0; c < clients; ++c) {
            threads_.emplace_back([this, port, c, from] {
                try {
                    HttpClient client(port);
                    for (std::int64_t i = from; go_; ++i) {
                        auto res = client.postForm(post(device(c), i));
                        if (res.status != 200) return;
                        acked_[static_cast<std::size_t>(c)] = i;
                    }
                } catch (...) {
                    // The server went away mid-request: that post was not acknowledged.
                }
            });
        }
    }
    void join() {
        go_ = false;
        for (auto& t : threads_) t.join();
        threads_.clear();
    }
    ~PostStream() {
        if (!threads_.empty()) join();
    }
    static std::string device(int c) { return "crash-client-" + std::to_string(c); }
    const std::vector<std::int64_t>& acked() const { return acked_; }

private:
    std::atomic<bool> go_{true};
    std::vector<std::int64_t> acked_;
    std::vector<std::thread> threads_;
};

}  // namespace

bool longRun() {
    const char* value = std::getenv("VELMORA_LONG");
    return value && std::string(value) == "1";
}

class ProcessTest : public StoreTest {
protected:
    ChildProcess launch(unsigned short port, const std::vector<std::string>& extra = {}) {
        std::filesystem::create_directories(scratch_->path() / "web");
        std::vector<std::string> args{VELMORA_SERVER_BINARY,
                                      "--listen",
                                      "127.0.0.1:" + std::to_string(port),
                                      "--store",
                                      url(),
                                      "--web",
                                      (scratch_->path() / "web").string(),
                                      "--threads",
                                      "2",
                                      "--log-level",
                                      "warn",
                                      "--post-rate",
                                      "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        return ChildProcess(args, scratch_->path() / "server.log");
    }

    void SetUp() override {
        StoreTest::SetUp();
        store_->close();  // the binary owns the store; this test opens it again only to check
        store_.reset();
    }

    // Every acknowledged post is there; at most the one in flight when the server died is beyond it.
    void expectNothingLost(const std::vector<std::int64_t>& acked) {
        auto store = open();
        std::int64_t total = 0;
        for (std::size_t c = 0; c < acked.size(); ++c) {
            auto record = store->player(PostStream::device(static_cast<int>(c)));
            ASSERT_TRUE(record || acked[c] < 0) << "client " << c;
            if (!record) continue;
            EXPECT_GE(record->latest, acked[c]) << "client " << c << " lost an acknowledged post";
            EXPECT_LE(record->latest, acked[c] + 1) << "client " << c;
            EXPECT_EQ(record->best, record->latest);
            total += acked[c] + 1;
        }
        EXPECT_GT(total, 200) << "too few posts to show anything";
        store->close();
    }
};

// Rounds of: start on the data the last kill left, a stream of posts, kill -9 at a varying moment
// (on Redis every fifth round redis-server is killed too), then every acknowledged post must be
// there. VELMORA_LONG=1 runs 100 rounds instead of 20.
TEST_P(ProcessTest, Kill9RoundsLoseNoAcknowledgedPost) {
    const int rounds = longRun() ? 100 : 20;
    constexpr int clients = 8;
    unsigned short port = freePort();
    std::vector<std::int64_t> acked(clients, -1);
    std::int64_t acknowledged = 0, lost = 0;
    double slowestStart = 0;
    for (int round = 0; round < rounds; ++round) {
        auto begin = std::chrono::steady_clock::now();
        auto server = launch(port);
        ASSERT_TRUE(waitForPort(port, std::chrono::seconds(10))) << readAll(scratch_->path() / "server.log");
        slowestStart =
            std::max(slowestStart, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        const std::int64_t from = std::int64_t{round} * 1000000;
        PostStream stream(port, clients, from);
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + (round * 37) % 250));
        server.signal(SIGKILL);
        server.wait(std::chrono::seconds(5));
        if (GetParam() == "redis" && round % 5 == 4) {
            redis_->kill9();
            redis_->restart();
        }
        stream.join();

        auto store = open();
        for (int c = 0; c < clients; ++c) {
            std::int64_t now = stream.acked()[static_cast<std::size_t>(c)];
            if (now >= from) {
                acknowledged += now - from + 1;
                acked[static_cast<std::size_t>(c)] = now;
            }
            auto record = store->player(PostStream::device(c));
            std::int64_t want = acked[static_cast<std::size_t>(c)];
            if (want < 0) continue;
            if (!record || record->latest < want) ++lost;
            if (record) EXPECT_LE(record->latest, std::max(want, from) + 1) << "client " << c << " round " << round;
            // The board read at start (from the last clean stop's snapshot and the journal after it,
            // once there is one) shows what the table holds.
            if (!record || GetParam() == "redis") continue;
            BoardView own = store->board(PostStream::device(c), 0, 0);  // the player's own row only
            ASSERT_EQ(own.around.size(), 1u) << "client " << c << " round " << round;
            EXPECT_EQ(own.around[0].best, record->best) << "client " << c << " round " << round;
        }
        store->close();
    }
    std::cout << "[ figures ] " << GetParam() << ": " << rounds << " kills, " << acknowledged << " acknowledged posts, "
              << lost << " lost, slowest start " << slowestStart * 1000 << " ms\n";
    EXPECT_EQ(lost, 0) << "acknowledged posts lost";
    EXPECT_GT(acknowledged, 20 * rounds) << "too few posts to show anything";
}

TEST_P(ProcessTest, SigtermFinishesAcknowledgedPostsAndExitsCleanly) {
    unsigned short port = freePort();
    auto server = launch(port);
    ASSERT_TRUE(waitForPort(port, std::chrono::seconds(10)));
    PostStream stream(port, 8);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait(std::chrono::seconds(10)), 0) << readAll(scratch_->path() / "server.log");
    stream.join();
    expectNothingLost(stream.acked());
}

// Posts at full speed from many clients to many players: the log stays under its limit the whole
// time, and a kill -9 afterwards restarts on a log of at most that size. 5 s under a 2 MiB limit
// here; VELMORA_LONG=1 runs 300 s under the default 64 MiB.
class SustainedPostTest : public ProcessTest {};

TEST_P(SustainedPostTest, LogStaysUnderItsLimit) {
    const bool soak = longRun();
    const int seconds = soak ? 300 : 5;
    const std::uint64_t limitMb = soak ? 64 : 2;
    const std::filesystem::path wal = scratch_->path() / "board.db-wal";
    unsigned short port = freePort();
    auto server = launch(port, {"--sqlite-log-limit", std::to_string(limitMb)});
    ASSERT_TRUE(waitForPort(port, std::chrono::seconds(10))) << readAll(scratch_->path() / "server.log");

    std::atomic<bool> go{true};
    std::atomic<std::int64_t> posted{0};
    std::vector<std::int64_t> players(16, 0);  // distinct players each client reached
    std::vector<std::thread> clients;
    for (int c = 0; c < 16; ++c) {
        clients.emplace_back([&, c] {
            HttpClient client(port);
            for (std::int64_t i = 0; go; ++i) {
                if (client.postForm(post("soak-" + std::to_string(c) + "-" + std::to_string(i % 2000), i)).status !=
                    200)
                    return;
                ++posted;
                players[static_cast<std::size_t>(c)] = std::min<std::int64_t>(i + 1, 2000);
            }
        });
    }
    std::uintmax_t largest = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        auto size = std::filesystem::file_size(wal, ec);
        if (!ec) largest = std::max(largest, size);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    go = false;
    for (auto& t : clients) t.join();
    server.signal(SIGKILL);
    server.wait(std::chrono::seconds(5));
    std::uintmax_t leftLog = std::filesystem::exists(wal) ? std::filesystem::file_size(wal) : 0;

    auto begin = std::chrono::steady_clock::now();
    auto again = launch(port);
    ASSERT_TRUE(waitForPort(port, std::chrono::seconds(30))) << readAll(scratch_->path() / "server.log");
    double restart = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    HttpClient client(port);
    auto health = client.get("/healthz");
    std::cout << "[ figures ] " << posted.load() << " posts in " << seconds << " s (" << posted.load() / seconds
              << "/s), largest log " << largest << " B under a limit of " << (limitMb << 20) << " B, log at kill "
              << leftLog << " B, restart after kill -9 " << restart * 1000 << " ms\n";
    EXPECT_LE(largest, limitMb << 20) << "the log outgrew its limit";
    EXPECT_GT(posted.load(), 1000);
    std::int64_t expected = 0;
    for (auto n : players) expected += n;
    EXPECT_EQ(nlohmann::json::parse(health.body)["store"]["players"], expected) << health.body;
    again.signal(SIGTERM);
    EXPECT_EQ(again.wait(std::chrono::seconds(10)), 0);
}

// SQLite only, because the test watches the write-ahead log file.
INSTANTIATE_TEST_SUITE_P(Sqlite, SustainedPostTest, ::testing::Values("sqlite"), velmora::test::backendName);

INSTANTIATE_TEST_SUITE_P(Backends, ProcessTest, ::testing::Values("sqlite", "sqlite-normal", "redis"),
                         [](const auto& info) {
                             return info.param == "sqlite-normal" ? std::string("sqlite_normal") : info.param;
                         });

TEST(ServerBinary, RunsFromEnvironmentWithDefaultsUnderItsFolder) {
    ScratchDir scratch("defaults");
    std::filesystem::create_directories(scratch.path() / "build" / "web");
    std::ofstream(scratch.path() / "build" / "web" / "index.html") << "<p>the game</p>";
    unsigned short port = freePort();
    // No flags: the address comes from the environment, the store and web folder are the defaults.
    ChildProcess server({VELMORA_SERVER_BINARY}, scratch.path() / "server.log", scratch.path(),
                        {{"VELMORA_LISTEN", "127.0.0.1:" + std::to_string(port)}, {"VELMORA_LOG_LEVEL", "info"}});
    ASSERT_TRUE(waitForPort(port, std::chrono::seconds(10))) << readAll(scratch.path() / "server.log");
    {
        HttpClient client(port);
        EXPECT_EQ(client.get("/").body, "<p>the game</p>");
        EXPECT_EQ(client.postForm(post("ABCDEFGHIJKLMNOP", 5000)).status, 200);
        EXPECT_EQ(client.get("/get/korvex/webviewleaderboard/alltime/5000/ABCDEFGHIJKLMNOP").status, 200);
    }
    EXPECT_TRUE(std::filesystem::exists(scratch.path() / "data" / "velmora.db"));
    server.signal(SIGINT);
    EXPECT_EQ(server.wait(std::chrono::seconds(10)), 0);
    std::string log = readAll(scratch.path() / "server.log");
    EXPECT_NE(log.find("POST /post/korvex/score/ 200"), std::string::npos) << log;
    EXPECT_EQ(log.find("ABCDEFGHIJKLMNOP"), std::string::npos) << "log holds a whole device identifier";
    // Only the start-up line names an address; request lines never carry the client's.
    std::size_t addresses = 0;
    for (auto pos = log.find("127.0.0.1"); pos != std::string::npos; pos = log.find("127.0.0.1", pos + 1)) ++addresses;
    EXPECT_EQ(addresses, 1u) << log;
}

// Out of descriptors, accept fails at once every time it is tried: the server pauses between tries,
// reports at most once a second, and serves again once descriptors are free. (The sanitizer build
// runs its copy of the server without the vptr check, which needs a free descriptor of its own.)
TEST(ServerBinary, OutOfDescriptorsTheAcceptLoopPausesAndRecovers) {
    ScratchDir scratch("fd-limit");
    std::filesystem::create_directories(scratch.path() / "web");
    unsigned short port = freePort();
    ChildProcess server(
        {"/bin/sh", "-c", "ulimit -n 40 && exec \"$0\" \"$@\"", VELMORA_SERVER_AT_LIMIT_BINARY, "--listen",
         "127.0.0.1:" + std::to_string(port), "--store", "sqlite:" + (scratch.path() / "b.db").string(), "--web",
         (scratch.path() / "web").string(), "--threads", "2", "--log-level", "warn",
         // A cap above the limit, as an operator may set it: the default stays under it.
         "--max-connections", "1000"},
        scratch.path() / "server.log");
    ASSERT_TRUE(waitForPort(port, std::chrono::seconds(10))) << readAll(scratch.path() / "server.log");
    std::vector<int> held;
    for (int i = 0; i < 80; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
            held.push_back(fd);
        else if (fd >= 0)
            ::close(fd);
    }
    ASSERT_EQ(held.size(), 80u);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    std::string log = readAll(scratch.path() / "server.log");
    std::size_t reports = 0;
    for (auto pos = log.find("accept failed"); pos != std::string::npos; pos = log.find("accept failed", pos + 1))
        ++reports;
    EXPECT_GE(reports, 1u) << "the descriptor limit was never reached";
    EXPECT_LE(reports, 4u) << "accept errors reported more than once a second";
    for (int fd : held) ::close(fd);

    int status = 0;
    for (int attempt = 0; attempt < 100 && status != 200; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        try {
            status = HttpClient(port).get("/healthz").status;
        } catch (...) {}
    }
    EXPECT_EQ(status, 200) << "no longer serving after the descriptors came back";
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait(std::chrono::seconds(10)), 0);
}

// `backup` copies a board a running server writes to; the copy serves as a board; a damaged file
// stops the server at start with the way back on standard error.
TEST(ServerBinary, BacksUpALiveBoardAndRefusesADamagedOne) {
    ScratchDir scratch("backup-cli");
    std::filesystem::create_directories(scratch.path() / "web");
    const std::string store = "sqlite:" + (scratch.path() / "live.db").string();
    unsigned short port = freePort();
    ChildProcess server({VELMORA_SERVER_BINARY, "--listen", "127.0.0.1:" + std::to_string(port), "--store", store,
                         "--web", (scratch.path() / "web").string(), "--log-level", "warn", "--post-rate", "0"},
                        scratch.path() / "server.log");
    ASSERT_TRUE(waitForPort(port, std::chrono::seconds(10)));
    HttpClient client(port);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(client.postForm(post("bk-" + std::to_string(i), i)).status, 200);

    const auto copy = scratch.path() / "copy.db";
    ChildProcess backup({VELMORA_SERVER_BINARY, "backup", copy.string(), "--store", store},
                        scratch.path() / "backup.txt");
    EXPECT_EQ(backup.wait(std::chrono::seconds(20)), 0) << readAll(scratch.path() / "backup.txt");
    EXPECT_NE(readAll(scratch.path() / "backup.txt").find("backed up 40 players"), std::string::npos)
        << readAll(scratch.path() / "backup.txt");
    ChildProcess again({VELMORA_SERVER_BINARY, "backup", copy.string(), "--store", store},
                       scratch.path() / "again.txt");
    EXPECT_NE(again.wait(std::chrono::seconds(20)), 0) << "an existing backup was overwritten";
    ChildProcess redis(
        {VELMORA_SERVER_BINARY, "backup", (scratch.path() / "r.db").string(), "--store", "redis://127.0.0.1:1"},
        scratch.path() / "redis.txt");
    EXPECT_EQ(redis.wait(std::chrono::seconds(20)), 2);
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait(std::chrono::seconds(10)), 0);

    auto restored = openStore("sqlite:" + copy.string());
    EXPECT_EQ(restored->health().players, 40);
    restored->close();

    std::ofstream(scratch.path() / "junk.db") << std::string(2048, 'j');
    ChildProcess refused({VELMORA_SERVER_BINARY, "--listen", "127.0.0.1:" + std::to_string(freePort()), "--store",
                          "sqlite:" + (scratch.path() / "junk.db").string()},
                         scratch.path() / "refused.txt");
    EXPECT_EQ(refused.wait(std::chrono::seconds(10)), 1);
    std::string message = readAll(scratch.path() / "refused.txt");
    EXPECT_NE(message.find("junk.db: not a SQLite database"), std::string::npos) << message;
    EXPECT_NE(message.find(".recover"), std::string::npos) << message;

    // A board whose damage only the whole file's check finds is refused after the server has begun:
    // the folder is left as it was (no log or index of its own), the check's answer cut short.
    const auto folder = scratch.path() / "damaged";
    {
        auto board = openStore("sqlite:" + (folder / "board.db").string());
        std::vector<ScorePost> posts;
        for (int i = 0; i < 3000; ++i) posts.push_back({"d-" + std::to_string(i), i, 1});
        ASSERT_EQ(StoreTest::postAll(*board, posts), posts.size());
        board->close();
    }
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listing();  // the board and the snapshot its clean stop wrote
    std::string bytes = readAll(folder / "board.db");
    for (std::size_t page = 8; page * 1024 < bytes.size(); ++page)
        for (std::size_t i = page * 1024 + 8; i < page * 1024 + 24; ++i) bytes[i] = '\x7f';
    std::ofstream(folder / "board.db", std::ios::binary) << bytes;
    ChildProcess damaged({VELMORA_SERVER_BINARY, "--listen", "127.0.0.1:" + std::to_string(freePort()), "--store",
                          "sqlite:" + (folder / "board.db").string(), "--web", (scratch.path() / "web").string()},
                         scratch.path() / "damaged.txt");
    EXPECT_EQ(damaged.wait(std::chrono::seconds(20)), 1);
    message = readAll(scratch.path() / "damaged.txt");
    EXPECT_NE(message.find("board.db: the database is damaged; quick_check says:"), std::string::npos) << message;
    EXPECT_NE(message.find("more lines left out"), std::string::npos) << message;
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(readAll(folder / "board.db"), bytes) << "the refused board was changed";
}

TEST(ServerBinary, HelpListsEveryFlagAndBadSettingsFail) {
    ScratchDir scratch("help");
    ChildProcess help({VELMORA_SERVER_BINARY, "--help"}, scratch.path() / "help.txt");
    EXPECT_EQ(help.wait(std::chrono::seconds(5)), 0);
    std::string text = readAll(scratch.path() / "help.txt");
    for (const char* flag :
         {"--listen", "VELMORA_LISTEN", "--store", "VELMORA_STORE", "--web", "VELMORA_WEB", "--threads",
          "VELMORA_THREADS", "--log-level", "VELMORA_LOG_LEVEL", "--post-rate", "VELMORA_POST_RATE",
          "--max-connections", "--max-connections-per-address", "VELMORA_MAX_CONNECTIONS_PER_ADDRESS",
          "--sqlite-log-limit", "VELMORA_SQLITE_LOG_LIMIT", "backup"})
        EXPECT_NE(text.find(flag), std::string::npos) << flag;

    for (std::vector<std::string> args : {std::vector<std::string>{"--listen", "nonsense"},
                                          {"--store", "ftp://x"},
                                          {"--log-level", "loud"},
                                          {"--threads", "0"},
                                          {"--store", "redis://127.0.0.1:" + std::to_string(freePort())}}) {
        args.insert(args.begin(), VELMORA_SERVER_BINARY);
        ChildProcess bad(args, scratch.path() / "bad.txt", scratch.path());
        EXPECT_NE(bad.wait(std::chrono::seconds(10)), 0) << args[1] << " " << args[2];
    }
}

// The real velmora-server binary: defaults and environment, a stop on SIGTERM, and kill -9 under a
// stream of posts losing no acknowledged post.
#include <signal.h>

#include <fstream>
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
  PostStream(unsigned short port, int clients) : acked_(static_cast<std::size_t>(clients), -1) {
    for (int c = 0; c < clients; ++c) {
      threads_.emplace_back([this, port, c] {
        try {
          HttpClient client(port);
          for (std::int64_t i = 0; go_; ++i) {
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

class ProcessTest : public StoreTest {
 protected:
  ChildProcess launch(unsigned short port) {
    std::filesystem::create_directories(scratch_->path() / "web");
    return ChildProcess({VELMORA_SERVER_BINARY, "--listen", "127.0.0.1:" + std::to_string(port), "--store", url(),
                         "--web", (scratch_->path() / "web").string(), "--threads", "2", "--log-level", "warn",
                         "--post-rate", "0"},
                        scratch_->path() / "server.log");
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

TEST_P(ProcessTest, Kill9UnderPostsLosesNoAcknowledgedPost) {
  unsigned short port = freePort();
  auto server = launch(port);
  ASSERT_TRUE(waitForPort(port, std::chrono::seconds(10))) << readAll(scratch_->path() / "server.log");

  PostStream stream(port, 8);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  server.signal(SIGKILL);
  server.wait(std::chrono::seconds(5));
  if (GetParam() == "redis") {
    // Redis too dies without warning; its append-only file (synced at every write) brings it back.
    redis_->kill9();
    redis_->restart();
  }
  stream.join();

  // A restarted server starts on the same data and serves it.
  auto again = launch(port);
  ASSERT_TRUE(waitForPort(port, std::chrono::seconds(10))) << readAll(scratch_->path() / "server.log");
  HttpClient client(port);
  auto health = client.get("/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_NE(health.body.find("\"players\":8"), std::string::npos) << health.body;
  again.signal(SIGTERM);
  EXPECT_EQ(again.wait(std::chrono::seconds(10)), 0);

  expectNothingLost(stream.acked());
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

INSTANTIATE_TEST_SUITE_P(Backends, ProcessTest, ::testing::Values("sqlite", "sqlite-normal", "redis"),
                         [](const auto& info) { return info.param == "sqlite-normal" ? std::string("sqlite_normal") : info.param; });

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

TEST(ServerBinary, HelpListsEveryFlagAndBadSettingsFail) {
  ScratchDir scratch("help");
  ChildProcess help({VELMORA_SERVER_BINARY, "--help"}, scratch.path() / "help.txt");
  EXPECT_EQ(help.wait(std::chrono::seconds(5)), 0);
  std::string text = readAll(scratch.path() / "help.txt");
  for (const char* flag : {"--listen", "VELMORA_LISTEN", "--store", "VELMORA_STORE", "--web", "VELMORA_WEB",
                           "--threads", "VELMORA_THREADS", "--log-level", "VELMORA_LOG_LEVEL", "--post-rate",
                           "VELMORA_POST_RATE"})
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

// The service over real HTTP, on both backends: the score post and the page with good and hostile
// input, limits, health and metrics, the web host, and a graceful stop.
#include <signal.h>
#include <zlib.h>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <fstream>
#include <thread>

#include "HttpServer.h"
#include "Log.h"
#include "StoreFixture.h"

using namespace velmora::server;
using namespace velmora::test;

namespace {

// The page path needs two more segments, the balance and the device identifier, which the tests
// append, as in 5000/keeper.
const std::string boardPath = "/get/korvex/webviewleaderboard/alltime/";

std::string gunzip(const std::string& data) {
    z_stream zs{};
    inflateInit2(&zs, 15 + 16);
    std::string out(1 << 20, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? out : "<not gzip>";
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string post(const std::string& device, std::int64_t score, std::int64_t level) {
    return formBody({{"status", "postScore"},
                     {"deviceID", device},
                     {"score", std::to_string(score)},
                     {"userData", "{\"levelNumber\": " + std::to_string(level) + "}"}});
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

}  // namespace

class HttpTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        web_ = scratch_->path() / "web";
        writeFile(web_ / "index.html", "<!DOCTYPE html><title>game</title>" + std::string(2000, ' ') + "<p>play</p>");
        std::string wasm("\0asm\1\0\0\0", 8);
        for (int i = 0; i < 4000; ++i) wasm += static_cast<char>(i % 7);
        writeFile(web_ / "game.wasm", wasm);
        writeFile(web_ / "game.js", "console.log('velmora');\n" + std::string(3000, ';'));
        std::string png = "\x89PNG";
        for (int i = 0; i < 3000; ++i) png += static_cast<char>((i * 7919) % 251);
        writeFile(web_ / "images" / "logo.png", png);
        writeFile(web_ / "sw.js", "self.addEventListener('fetch', () => {});");
        writeFile(web_ / "assets" / "logo.png", png);
        writeFile(web_ / "assets" / "manifest.json", "{\"version\":\"1\"}");
        writeFile(web_ / "app.webmanifest", "{\"name\":\"Velmora\"}");
        writeFile(web_ / ".secret", "hidden");
        writeFile(scratch_->path() / "outside.txt", "outside the root");
        std::filesystem::create_symlink(scratch_->path() / "outside.txt", web_ / "escape.txt");
        start();
    }

    void TearDown() override {
        stopServer();
        StoreTest::TearDown();
    }

    void start(double postRate = 0, std::size_t maxConnections = 10000, std::size_t maxPerAddress = 256) {
        ServerOptions options;
        options.maxConnections = maxConnections;
        options.maxConnectionsPerAddress = maxPerAddress;
        options.host = "127.0.0.1";
        options.port = 0;
        options.webRoot = web_.string();
        options.threads = 2;
        options.postRate = postRate;
        options.readTimeout = std::chrono::milliseconds(1500);
        server_ = std::make_unique<HttpServer>(options, *store_);
        runner_ = std::thread([this] { server_->run(); });
        port_ = server_->port();
    }

    void stopServer() {
        if (!server_) return;
        server_->stop();
        runner_.join();
        server_.reset();
    }

    std::filesystem::path web_;
    std::unique_ptr<HttpServer> server_;
    std::thread runner_;
    unsigned short port_ = 0;
};

TEST_P(HttpTest, ScorePostIsStoredAndShownOnThePage) {
    HttpClient client(port_);
    // Exactly what the game sends, for a player with 5,000 credits at level 1.
    auto res = client.postForm(
        "status=postScore&deviceID=ABCD-1234-EFGH-5678&score=5000&userData=%7B%22levelNumber%22%3A%201%7D");
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_EQ(store_->player("ABCD-1234-EFGH-5678")->latest, 5000);

    auto page = client.get(boardPath + "5000/ABCD-1234-EFGH-5678");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.header("cache-control"), "no-store");
    EXPECT_NE(page.header("content-security-policy").find("default-src 'none'"), std::string::npos);
    EXPECT_NE(page.body.find("Your score <b>5,000</b>"), std::string::npos);
    EXPECT_NE(page.body.find("Your rank <b>1</b>"), std::string::npos);
    EXPECT_NE(page.body.find("<tr class=\"me\"><td class=\"n\">1</td><td>ABCD\xE2\x80\xA6"
                             "5678</td>"),
              std::string::npos);
    EXPECT_EQ(page.body.find("ABCD-1234-EFGH-5678"), std::string::npos) << "whole identifier shown";
}

TEST_P(HttpTest, BadPostsAreRefusedAndChangeNothing) {
    HttpClient client(port_);
    ASSERT_EQ(client.postForm(post("keeper", 777, 3)).status, 200);
    std::map<std::string, std::string> good{
        {"status", "postScore"}, {"deviceID", "keeper"}, {"score", "999999"}, {"userData", "{\"levelNumber\": 9}"}};
    std::vector<std::string> bodies;
    for (const char* field : {"status", "deviceID", "score", "userData"}) {
        auto missing = good;
        missing.erase(field);
        bodies.push_back(formBody(missing));
        auto empty = good;
        empty[field] = "";
        bodies.push_back(formBody(empty));
    }
    auto with = [&](const std::string& field, const std::string& value) {
        auto f = good;
        f[field] = value;
        return formBody(f);
    };
    bodies.push_back(with("deviceID", std::string(129, 'k')));
    bodies.push_back(with("deviceID", "keeper\"><script>alert(1)</script>"));
    bodies.push_back(with("deviceID", "keeper' OR '1'='1"));
    bodies.push_back(with("score", "999999; DROP TABLE players"));
    bodies.push_back(with("score", "1.5"));
    bodies.push_back(with("userData", "{\"levelNumber\": -2}"));
    bodies.push_back(with("userData", "{\"levelNumber\": \"9\"}"));
    bodies.push_back(with("userData", "not json"));
    bodies.push_back(formBody(good) + "&role=admin");
    for (const auto& body : bodies) {
        auto res = client.postForm(body);
        EXPECT_EQ(res.status, 400) << body;
        EXPECT_FALSE(res.body.empty());
        EXPECT_LT(res.body.size(), 200u);
    }
    // Not a form, or not a POST.
    EXPECT_EQ(
        client.request("POST", "/post/korvex/score/", "{\"score\":1}", {{"Content-Type", "application/json"}}).status,
        400);
    auto get = client.get("/post/korvex/score/");
    EXPECT_EQ(get.status, 405);
    EXPECT_EQ(get.header("allow"), "POST");

    auto record = store_->player("keeper");
    EXPECT_EQ(record->latest, 777);
    EXPECT_EQ(record->level, 3);
    EXPECT_EQ(store_->board("x", 100, 2).players, 1);
}

// Hostile and broken requests, one table: request lines, headers, bodies, fields, page balances,
// paths that try to leave the web folder, and clients too slow to finish. Each gets its 4xx answer
// (or, when it never finishes, is cut off without one); none gets a 5xx or changes the board, and
// the server serves on.
TEST_P(HttpTest, BadInputTable) {
    HttpClient client(port_);
    ASSERT_EQ(client.postForm(post("keeper", 777, 3)).status, 200);
    auto form = [](const std::string& body, const std::string& type = "application/x-www-form-urlencoded") {
        return "POST /post/korvex/score/ HTTP/1.1\r\nHost: x\r\nContent-Type: " + type +
               "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    auto chunked = [](const std::string& body) {
        return "POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + body;
    };
    auto get = [](const std::string& target) {
        return "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    };
    const std::string smuggled = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
    auto coded = [&](const std::string& codings, const std::string& body, const std::string& extra = "") {
        return "POST /healthz HTTP/1.1\r\nHost: x\r\n" + extra + "Transfer-Encoding: " + codings + "\r\n\r\n" + body +
               smuggled;
    };
    auto postWith = [](const std::string& field, const std::string& value) {
        std::map<std::string, std::string> f{
            {"status", "postScore"}, {"deviceID", "keeper"}, {"score", "999999"}, {"userData", "{\"levelNumber\": 9}"}};
        f[field] = value;
        return formBody(f);
    };
    struct Case {
        std::string name, bytes, answer;  // answer: the status line's start, "" for cut off unanswered
        bool trickle = false;             // sent a byte every 100 ms, slower than the read limit allows
    };
    const Case cases[] = {
        // Request line.
        {"no target", "GET\r\n\r\n", "HTTP/1.1 400"},
        {"unknown version", "GET / HTTP/9.9\r\nHost: x\r\n\r\n", "HTTP/1.1 400"},
        {"NUL in method", std::string("G\0T / HTTP/1.1\r\nHost: x\r\n\r\n", 27), "HTTP/1.1 400"},
        {"control byte in target", "GET /\x01 HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400"},
        {"target over the header limit", get("/" + std::string(9000, 'a')), "HTTP/1.1 431"},
        {"unknown method", "BREW /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 405"},
        {"not HTTP", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", "HTTP/1.1 400"},
        // Headers.
        {"header without colon", "GET / HTTP/1.1\r\nHost x\r\n\r\n", "HTTP/1.1 400"},
        {"NUL in a header", std::string("GET / HTTP/1.1\r\nHost: x\0y\r\n\r\n", 29), "HTTP/1.1 400"},
        {"negative length", "POST /post/korvex/score/ HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n",
         "HTTP/1.1 400"},
        {"two lengths",
         "POST /post/korvex/score/ HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
         "HTTP/1.1 400"},
        {"huge length", "POST /post/korvex/score/ HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999\r\n\r\n",
         "HTTP/1.1 4"},
        {"bad chunk size",
         "POST /post/korvex/score/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
         "HTTP/1.1 400"},
        {"headers over the limit",
         "GET / HTTP/1.1\r\nHost: x\r\n" + std::string(300, 'X') + ": " + std::string(40, 'v') + "\r\n" +
             [] {
                 std::string h;
                 for (int i = 0; i < 400; ++i) h += "X" + std::to_string(i) + ": vvvvvvvvvvvvvvvvvvvv\r\n";
                 return h;
             }() +
             "\r\n",
         "HTTP/1.1 431"},
        // Chunk metadata: sizes, extensions and trailers count against the limits like the rest.
        {"trailer field of 65,534 bytes", chunked("0\r\nX: " + std::string(65534, 'y') + "\r\n\r\n"), "HTTP/1.1 431"},
        {"trailer section of many fields",
         chunked("0\r\n" +
                 [] {
                     std::string t;
                     for (int i = 0; i < 600; ++i) t += "T" + std::to_string(i) + ": vvvvvvvvvvvv\r\n";
                     return t;
                 }() +
                 "\r\n"),
         "HTTP/1.1 431"},
        {"chunk line past the buffer", chunked("1;" + std::string(20000, 'e') + "\r\nx\r\n0\r\n\r\n"), "HTTP/1.1 413"},
        {"chunk extensions past the limit", chunked([] {
             std::string c;
             for (int i = 0; i < 40; ++i) c += "1;e=" + std::string(2000, 'e') + "\r\nx\r\n";
             return c;
         }() + "0\r\n\r\n"),
         "HTTP/1.1 413"},
        // Transfer codings: chunked last and once, nothing the server cannot decode; what follows a
        // refused header never runs as a request (each case holds a second request after its body).
        {"coding gzip", coded("gzip", "5\r\nhello\r\n0\r\n\r\n"), "HTTP/1.1 400"},
        {"coding xchunked", coded("xchunked", "5\r\nhello\r\n0\r\n\r\n"), "HTTP/1.1 400"},
        {"chunked before gzip", coded("chunked, gzip", "5\r\nhello\r\n0\r\n\r\n"), "HTTP/1.1 400"},
        {"chunked twice", coded("chunked, chunked", "5\r\nhello\r\n0\r\n\r\n"), "HTTP/1.1 400"},
        {"gzip then chunked", coded("gzip, chunked", "5\r\nhello\r\n0\r\n\r\n"), "HTTP/1.1 501"},
        {"coding beside a length", coded("chunked", "0\r\n\r\n", "Content-Length: 5\r\n"), "HTTP/1.1 400"},
        {"coding on HTTP/1.0", "POST /healthz HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled,
         "HTTP/1.1 400"},
        {"unknown expectation", "GET /healthz HTTP/1.1\r\nHost: x\r\nExpect: 200-ok\r\n\r\n" + smuggled,
         "HTTP/1.1 417"},
        {"continue asked for a body over the limit",
         "POST /post/korvex/score/ HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 9000\r\n\r\n",
         "HTTP/1.1 413"},
        // Bodies.
        {"body over 8 KiB", form(postWith("userData", std::string(9000, ' '))), "HTTP/1.1 413"},
        {"JSON body", form("{\"score\": 1}", "application/json"), "HTTP/1.1 400"},
        {"multipart body", form("--b\r\n\r\nx\r\n--b--", "multipart/form-data; boundary=b"), "HTTP/1.1 400"},
        {"binary body", form(std::string("\xff\xfe\0\x01\x80", 5)), "HTTP/1.1 400"},
        // Fields.
        {"NUL in deviceID", form(postWith("deviceID", std::string("keeper\0x", 8))), "HTTP/1.1 400"},
        {"NUL after userData", form(postWith("userData", std::string("{\"levelNumber\": 9}\0junk", 22))),
         "HTTP/1.1 400"},
        {"BOM before userData", form(postWith("userData", "\xEF\xBB\xBF{\"levelNumber\": 9}")), "HTTP/1.1 400"},
        {"repeated userData key", form(postWith("userData", "{\"levelNumber\": 9, \"levelNumber\": 1}")),
         "HTTP/1.1 400"},
        {"userData not UTF-8", form(postWith("userData", "{\"levelNumber\": 9, \"\xff\": 1}")), "HTTP/1.1 400"},
        {"score with exponent", form(postWith("score", "1e18")), "HTTP/1.1 400"},
        {"score past 64 bits", form(postWith("score", "9223372036854775808")), "HTTP/1.1 400"},
        {"deep userData", form(postWith("userData", std::string(200, '[') + std::string(200, ']'))), "HTTP/1.1 400"},
        {"form of 1,000 empty pairs", form(std::string(1000, '&')), "HTTP/1.1 400"},
        // Page balances and identifiers.
        {"balance with exponent", get(boardPath + "1e9/keeper"), "HTTP/1.1 400"},
        {"balance past 64 bits", get(boardPath + "99999999999999999999/keeper"), "HTTP/1.1 400"},
        {"balance with plus", get(boardPath + "+5/keeper"), "HTTP/1.1 400"},
        {"balance encoded NUL", get(boardPath + "5%00/keeper"), "HTTP/1.1 400"},
        {"identifier with script", get(boardPath + "5/%3Cscript%3E"), "HTTP/1.1 400"},
        {"identifier too long", get(boardPath + "5/" + std::string(129, 'k')), "HTTP/1.1 400"},
        // Paths out of the web folder.
        {"dot-dot", get("/../outside.txt"), "HTTP/1.1 404"},
        {"encoded dot-dot", get("/%2e%2e/outside.txt"), "HTTP/1.1 404"},
        {"encoded slashes", get("/images/..%2f..%2foutside.txt"), "HTTP/1.1 404"},
        {"double-encoded dot-dot", get("/%252e%252e/outside.txt"), "HTTP/1.1 404"},
        {"backslashes", get("/images\\..\\..\\outside.txt"), "HTTP/1.1 404"},
        {"encoded NUL", get("/index.html%00.png"), "HTTP/1.1 404"},
        {"dot file", get("/.secret"), "HTTP/1.1 404"},
        {"link out of the folder", get("/escape.txt"), "HTTP/1.1 404"},
        {"absolute form", "GET http://x/../../outside.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 404"},
        // Slow clients: cut off at the read limit, never answered.
        {"headers at a byte per 100 ms", "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", "", true},
        {"body that never comes",
         "POST /post/korvex/score/ HTTP/1.1\r\nHost: x\r\nContent-Type: "
         "application/x-www-form-urlencoded\r\nContent-Length: 100\r\n\r\nstatus=post",
         ""},
    };
    std::vector<std::thread> slow;
    std::vector<std::string> answers(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        if (!c.trickle) {
            answers[i] = rawExchange(port_, c.bytes, std::chrono::seconds(4));
            continue;
        }
        slow.emplace_back(
            [&, i] { answers[i] = trickleExchange(port_, cases[i].bytes, std::chrono::milliseconds(100)); });
    }
    for (auto& t : slow) t.join();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string& answer = answers[i];
        if (c.answer.empty()) {
            EXPECT_EQ(answer.find("HTTP/1.1 2"), std::string::npos) << c.name << ": " << answer.substr(0, 60);
        } else {
            EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << c.name << ": " << answer.substr(0, 60);
            EXPECT_EQ(count(answer, "HTTP/1."), 1u)
                << c.name << ": bytes after a refused request were answered: " << answer;
        }
        if (c.answer.rfind("HTTP/1.1 5", 0) != 0) EXPECT_EQ(answer.find("HTTP/1.1 5"), std::string::npos) << c.name;
        EXPECT_EQ(answer.find("outside the root"), std::string::npos) << c.name;
    }
    auto record = store_->player("keeper");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->latest, 777);
    EXPECT_EQ(record->level, 3);
    EXPECT_EQ(store_->board("x", 100, 2).players, 1);
    EXPECT_EQ(HttpClient(port_).get("/healthz").status, 200);
}

// The attacks that once ended the process or grew it without bound, each followed by a normal
// client, which must be served: a 64 KiB trailer field (an exception out of the parser), streams of
// chunk extensions from six connections at once (memory), a header flood, and bodies framed so that
// their bytes would run as a second request.
TEST_P(HttpTest, EachAttackLeavesTheServerServingTheNextClient) {
    auto chunkedTo = [](const std::string& path, const std::string& chunks) {
        return "POST " + path + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks;
    };
    std::string extensions;
    while (extensions.size() < 1 << 19) extensions += "1;" + std::string(1000, 'e') + "=v\r\nx\r\n";
    std::string headers = "GET / HTTP/1.1\r\nHost: x\r\n";
    while (headers.size() < 1 << 19) headers += "X-Flood: " + std::string(100, 'f') + "\r\n";
    struct Attack {
        std::string name, bytes, answer;
        int connections;
    } attacks[] = {
        {"trailer field of 65,534 bytes", chunkedTo("/x", "0\r\nX: " + std::string(65534, 'y') + "\r\n\r\n"),
         "HTTP/1.1 431", 1},
        {"trailer field on the post path",
         chunkedTo("/post/korvex/score/", "0\r\nX: " + std::string(70000, 'y') + "\r\n\r\n"), "HTTP/1.1 431", 1},
        {"half a megabyte of chunk extensions, six at once", chunkedTo("/x", extensions), "HTTP/1.1 413", 6},
        {"half a megabyte of header fields", headers, "HTTP/1.1 431", 2},
    };
    for (const Attack& attack : attacks) {
        std::vector<std::string> answers(static_cast<std::size_t>(attack.connections));
        std::vector<std::thread> senders;
        for (auto& answer : answers)
            senders.emplace_back([&] { answer = rawExchange(port_, attack.bytes, std::chrono::seconds(5)); });
        for (auto& t : senders) t.join();
        for (const auto& answer : answers)
            EXPECT_EQ(answer.rfind(attack.answer, 0), 0u) << attack.name << ": " << answer.substr(0, 60);
        EXPECT_EQ(HttpClient(port_).get("/healthz").status, 200) << "after " << attack.name;
    }
    // Desync: the bytes after a refused framing never run, on a connection the server then closes.
    for (const char* codings : {"gzip", "chunked, gzip", "xchunked"}) {
        std::string answer =
            rawExchange(port_,
                        "POST /healthz HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: " + std::string(codings) +
                            "\r\n\r\nPOST /post/korvex/score/ HTTP/1.1\r\nHost: x\r\nContent-Type: "
                            "application/x-www-form-urlencoded\r\nContent-Length: " +
                            std::to_string(post("smuggled", 9, 9).size()) + "\r\n\r\n" + post("smuggled", 9, 9),
                        std::chrono::seconds(3));
        EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << codings;
        EXPECT_EQ(count(answer, "HTTP/1.1"), 1u) << codings;
    }
    EXPECT_FALSE(store_->player("smuggled")) << "a smuggled post was stored";
    EXPECT_EQ(HttpClient(port_).get("/healthz").status, 200);
}

// A client that asks leave to send its body gets the interim answer before it sends it, then the
// final one.
TEST_P(HttpTest, ExpectContinueIsAnswered) {
    namespace asio = boost::asio;
    std::string body = post("patient", 42, 2);
    std::string head =
        "POST /post/korvex/score/ HTTP/1.1\r\nHost: x\r\nExpect: 100-Continue\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n";
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port_});
    asio::write(socket, asio::buffer(head));
    std::string interim(25, '\0');
    asio::read(socket, asio::buffer(interim));
    EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
    asio::write(socket, asio::buffer(body));
    std::string answer;
    boost::system::error_code ec;
    asio::read(socket, asio::dynamic_buffer(answer), ec);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 80);
    EXPECT_EQ(store_->player("patient")->latest, 42);
}

TEST_P(HttpTest, HugeBodyIsRefusedWith413) {
    std::string body = post("big", 1, 1) + "&pad=" + std::string(64 * 1024, 'x');
    std::string request =
        "POST /post/korvex/score/ HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string answer = rawExchange(port_, request, std::chrono::seconds(3));
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 80);
    EXPECT_FALSE(store_->player("big"));

    std::string hugeHeader = "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(20000, 'h') + "\r\n\r\n";
    EXPECT_EQ(rawExchange(port_, hugeHeader, std::chrono::seconds(3)).rfind("HTTP/1.1 431", 0), 0u);
    EXPECT_EQ(rawExchange(port_, "BLAH\r\n\r\n", std::chrono::seconds(3)).rfind("HTTP/1.1 400", 0), 0u);
}

TEST_P(HttpTest, SlowRequestIsCutOffAtTheTimeLimit) {
    auto begin = std::chrono::steady_clock::now();
    // Headers never finish: the server closes the connection after its read limit (1.5 s here).
    std::string answer =
        rawExchange(port_, "POST /post/korvex/score/ HTTP/1.1\r\nHost: x\r\n", std::chrono::seconds(6));
    auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(answer.find("200 OK"), std::string::npos);
}

TEST_P(HttpTest, PageRanksHighlightsAndEscapes) {
    HttpClient client(port_);
    // 120 players with scores 120000 down to 1000, posted in that order; one more ties at 5000.
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(client.postForm(post("p" + std::to_string(i), (120 - i) * 1000, 1 + i % 9)).status, 200);
    ASSERT_EQ(client.postForm(post("late5000", 5000, 2)).status, 200);

    auto page = client.get(boardPath + "1234567/late5000");
    ASSERT_EQ(page.status, 200);
    // p115 has 5000 and reached it first, so it is 116th; late5000 117th, shown with neighbours below the top 100.
    EXPECT_NE(page.body.find("Your rank <b>117</b> of 121"), std::string::npos);
    EXPECT_NE(page.body.find("Your score <b>1,234,567</b>"), std::string::npos);
    EXPECT_NE(page.body.find("<h2>Around you</h2>"), std::string::npos);
    auto cell = [](const std::string& id) { return "<td>" + shortDeviceId(id) + "</td>"; };
    EXPECT_NE(page.body.find("<tr class=\"me\"><td class=\"n\">117</td>" + cell("late5000") +
                             "<td class=\"n\">2</td><td class=\"n\">5,000</td>"),
              std::string::npos);
    EXPECT_EQ(count(page.body, "class=\"near\""), 4u);
    EXPECT_NE(page.body.find("<tr class=\"near\"><td class=\"n\">116</td>" + cell("p115") + "<td class=\"n\">8</td>"),
              std::string::npos);
    EXPECT_NE(
        page.body.find("<td class=\"n\">100</td>" + cell("p99") + "<td class=\"n\">1</td><td class=\"n\">21,000</td>"),
        std::string::npos);
    EXPECT_EQ(page.body.find("<td class=\"n\">101</td>"), std::string::npos) << "top list longer than 100";
    EXPECT_NE(
        page.body.find("<td class=\"n\">1</td>" + cell("p0") + "<td class=\"n\">1</td><td class=\"n\">120,000</td>"),
        std::string::npos);

    auto topPlayer = client.get(boardPath + "0/p3/");
    EXPECT_NE(topPlayer.body.find("<tr class=\"me\"><td class=\"n\">4</td>"), std::string::npos);
    EXPECT_EQ(topPlayer.body.find("Around you"), std::string::npos);

    auto unknown = client.get(boardPath + "42/never-posted");
    ASSERT_EQ(unknown.status, 200);
    EXPECT_NE(unknown.body.find("not ranked yet"), std::string::npos);
    EXPECT_EQ(unknown.body.find("class=\"me\""), std::string::npos);

    // Pages after the top list changed show the new list (rows shift, a level changes), on every
    // connection and thread, after pages of the old list were rendered.
    ASSERT_EQ(client.postForm(post("new-leader", 999999, 3)).status, 200);
    ASSERT_EQ(client.postForm(post("p1", 1, 7)).status, 200);  // no new best; the level follows
    for (int i = 0; i < 4; ++i) {
        auto shifted = HttpClient(port_).get(boardPath + "0/never-posted");
        EXPECT_NE(shifted.body.find("<td class=\"n\">1</td>" + cell("new-leader") + "<td class=\"n\">3</td>"),
                  std::string::npos);
        EXPECT_NE(shifted.body.find("<td class=\"n\">2</td>" + cell("p0") +
                                    "<td class=\"n\">1</td><td class=\"n\">120,000</td>"),
                  std::string::npos);
        EXPECT_NE(shifted.body.find("<td class=\"n\">3</td>" + cell("p1") + "<td class=\"n\">7</td>"),
                  std::string::npos);
        EXPECT_EQ(count(shifted.body, "<tr"), 101u) << "header and 100 rows";
    }

    // URL-encoded path segments are decoded before they are checked.
    auto encoded = client.get(boardPath + "%31%30/late%35000");
    EXPECT_NE(encoded.body.find("Your rank <b>118</b>"), std::string::npos);
    EXPECT_NE(encoded.body.find("Your score <b>10</b>"), std::string::npos);
}

TEST_P(HttpTest, MalformedPagePathsAnswer400) {
    HttpClient client(port_);
    for (const std::string& rest :
         std::vector<std::string>{"", "5000", "5000/", "abc/dev", "5000/%3Cscript%3Ealert(1)%3C%2Fscript%3E",
                                  "5000/dev%22onmouseover%3D%22x", "5000/a'b", "5000/dev/more", "5000/%zz", "1e9/dev",
                                  "5000/" + std::string(200, 'x')}) {
        auto res = client.get(boardPath + rest);
        EXPECT_EQ(res.status, 400) << rest;
        EXPECT_EQ(res.body.find('<'), std::string::npos) << "reason echoes markup: " << res.body;
    }
    EXPECT_EQ(client.request("POST", boardPath + "1/dev", "x").status, 405);
}

// Posts are limited per device and per address group: one device gets its burst of five and then
// about one a second; a group's burst of ten seconds' worth lets many players behind one address
// post at once, but no more.
TEST_P(HttpTest, PostsBeyondTheRateLimitGet429) {
    stopServer();
    start(5);  // five posts per second per address group (burst of 50), one per device (burst of five)
    HttpClient client(port_);
    int ok = 0, limited = 0;
    for (int i = 0; i < 12; ++i) {
        auto res = client.postForm(post("rl", i, 1));
        if (res.status == 200) ++ok;
        if (res.status == 429) {
            ++limited;
            EXPECT_EQ(res.header("retry-after"), "1");
        }
    }
    EXPECT_GE(ok, 5);
    EXPECT_LE(ok, 6);  // a little refill while the loop runs
    EXPECT_EQ(ok + limited, 12);
    // Pages are not limited.
    EXPECT_EQ(client.get(boardPath + "1/rl").status, 200);
    // Other devices of the same address share the group's budget: about 50 more, not 60.
    int others = 0;
    for (int i = 0; i < 60; ++i) others += client.postForm(post("nat" + std::to_string(i), 1, 1)).status == 200;
    EXPECT_GE(others, 50 - ok);
    EXPECT_LE(others, 50 - ok + 5);
    // Another address group has its own budget.
    std::string fromElsewhere =
        rawExchange(port_,
                    "POST /post/korvex/score/ HTTP/1.1\r\nHost: x\r\nContent-Type: "
                    "application/x-www-form-urlencoded\r\nConnection: close\r\n"
                    "Content-Length: " +
                        std::to_string(post("far", 1, 1).size()) + "\r\n\r\n" + post("far", 1, 1),
                    std::chrono::seconds(3), "127.0.1.1");
    EXPECT_EQ(fromElsewhere.rfind("HTTP/1.1 200", 0), 0u) << fromElsewhere.substr(0, 60);
}

// The device key: a post with it claims the id, a later post without it or with another is 403,
// a key of the wrong form is 400, and an impossible jump is 422; none of them changes the record.
TEST_P(HttpTest, ADeviceKeyGuardsItsRecord) {
    HttpClient client(port_);
    const std::string key = "k3Y-" + std::string(40, 'a');
    auto postWithKey = [&](std::int64_t score, const std::map<std::string, std::string>& headers) {
        return client.request("POST", "/post/korvex/score/", post("owner", score, 4), [&] {
            auto h = headers;
            h["Content-Type"] = "application/x-www-form-urlencoded";
            return h;
        }());
    };
    ASSERT_EQ(postWithKey(5000, {{"X-Device-Key", key}}).status, 200);
    EXPECT_EQ(postWithKey(6000, {}).status, 403);
    EXPECT_EQ(postWithKey(6000, {{"X-Device-Key", "k3Y-" + std::string(40, 'b')}}).status, 403);
    EXPECT_EQ(postWithKey(6000, {{"X-Device-Key", "short"}}).status, 400);
    EXPECT_EQ(postWithKey(6000, {{"X-Device-Key", std::string(40, 'a') + "!"}}).status, 400);
    EXPECT_EQ(postWithKey(5000 + 1'000'000'000'000LL, {{"X-Device-Key", key}}).status, 422);
    EXPECT_EQ(client.postForm(post("newcomer", 9007199254740992, 1)).status, 422) << "a first post no new player holds";
    auto record = store_->player("owner");
    EXPECT_EQ(record->latest, 5000);
    EXPECT_EQ(record->best, 5000);
    EXPECT_FALSE(store_->player("newcomer"));
    EXPECT_EQ(postWithKey(7000, {{"X-Device-Key", key}}).status, 200);
    EXPECT_NE(client.get("/metrics").body.find("velmora_score_posts_forbidden_total 2\n"), std::string::npos);
}

TEST_P(HttpTest, HealthAndMetrics) {
    HttpClient client(port_);
    ASSERT_EQ(client.postForm(post("m1", 5, 1)).status, 200);
    ASSERT_EQ(client.postForm("status=nope").status, 400);
    ASSERT_EQ(healthWhen(*store_, [](const StoreHealth& h) { return h.players == 1; }).players, 1);
    auto health = client.get("/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_NE(health.body.find("\"status\":\"ready\""), std::string::npos);
    EXPECT_NE(health.body.find("\"backend\":\"" + GetParam() + "\""), std::string::npos);
    EXPECT_NE(health.body.find("\"players\":1"), std::string::npos);

    auto metrics = client.get("/metrics");
    EXPECT_EQ(metrics.status, 200);
    EXPECT_EQ(metrics.header("content-type").rfind("text/plain; version=0.0.4", 0), 0u);
    EXPECT_NE(metrics.body.find("velmora_http_requests_total{route=\"score_post\",code=\"200\"} 1\n"),
              std::string::npos);
    EXPECT_NE(metrics.body.find("velmora_http_requests_total{route=\"score_post\",code=\"400\"} 1\n"),
              std::string::npos);
    EXPECT_NE(metrics.body.find("velmora_http_requests_total{route=\"healthz\",code=\"200\"} 1\n"), std::string::npos);
    EXPECT_NE(metrics.body.find("velmora_http_request_duration_seconds_count{route=\"score_post\"} 2\n"),
              std::string::npos);
    EXPECT_NE(metrics.body.find("velmora_http_request_duration_seconds_bucket{route=\"score_post\",le=\"+Inf\"} 2\n"),
              std::string::npos);
    EXPECT_NE(metrics.body.find("velmora_store_up{backend=\"" + GetParam() + "\"} 1\n"), std::string::npos);
    EXPECT_NE(metrics.body.find("velmora_players 1\n"), std::string::npos);
}

TEST_P(HttpTest, ServesTheGameWithTypesCompressionAndCaching) {
    HttpClient client(port_);
    struct Case {
        std::string path, type, cache;
        bool gzip;
    } cases[] = {
        {"/", "text/html; charset=utf-8", "no-cache", true},
        {"/index.html", "text/html; charset=utf-8", "no-cache", true},
        // The build's fixed-name files beside the page are revalidated; pictures under assets/ kept a day.
        {"/game.wasm", "application/wasm", "no-cache", true},
        {"/game.js", "text/javascript; charset=utf-8", "no-cache", true},
        {"/images/logo.png", "image/png", "no-cache", false},
        {"/assets/logo.png", "image/png", "public, max-age=86400", false},
        {"/assets/manifest.json", "application/json", "no-cache", false},
        {"/sw.js", "text/javascript; charset=utf-8", "no-cache", false},  // too small to pay
        {"/app.webmanifest", "application/manifest+json", "no-cache", false},
    };
    for (const auto& c : cases) {
        auto plain = client.get(c.path);
        ASSERT_EQ(plain.status, 200) << c.path;
        EXPECT_EQ(plain.header("content-type"), c.type) << c.path;
        EXPECT_EQ(plain.header("cache-control"), c.cache) << c.path;
        EXPECT_EQ(plain.header("content-encoding"), "") << c.path;
        EXPECT_FALSE(plain.header("etag").empty());
        // The page may be framed by the site alone, and runs only the site's scripts.
        bool page = c.type.rfind("text/html", 0) == 0;
        EXPECT_EQ(plain.header("content-security-policy").find("frame-ancestors 'self'") != std::string::npos, page)
            << c.path;
        EXPECT_EQ(
            plain.header("content-security-policy").find("script-src 'self' 'wasm-unsafe-eval';") != std::string::npos,
            page);

        auto gz = client.get(c.path, {{"Accept-Encoding", "br;q=1.0, gzip;q=0.8"}});
        ASSERT_EQ(gz.status, 200);
        if (c.gzip) {
            EXPECT_EQ(gz.header("content-encoding"), "gzip") << c.path;
            EXPECT_EQ(gz.header("vary"), "Accept-Encoding");
            EXPECT_LT(gz.body.size(), plain.body.size());
            EXPECT_EQ(gunzip(gz.body), plain.body) << c.path;
            EXPECT_NE(gz.header("etag"), plain.header("etag"));
        } else {
            EXPECT_EQ(gz.header("content-encoding"), "") << c.path;
            EXPECT_EQ(gz.body, plain.body);
        }
        // Revalidation: the same ETag gives 304 without a body.
        auto again = client.get(c.path, {{"If-None-Match", plain.header("etag")}});
        EXPECT_EQ(again.status, 304) << c.path;
        EXPECT_TRUE(again.body.empty());
    }
    EXPECT_EQ(client.get("/game.wasm", {{"Accept-Encoding", "gzip;q=0"}}).header("content-encoding"), "");

    auto head = client.request("HEAD", "/game.js");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.empty());
    EXPECT_EQ(head.header("content-length"), std::to_string(client.get("/game.js").body.size()));
}

TEST_P(HttpTest, WebFilesAnswerEveryPathFormAndHttpVersion) {
    // The same in-memory file under the path forms a browser may send, on 1.0 and 1.1 connections.
    auto body = HttpClient(port_).get("/index.html").body;
    struct Case {
        std::string request, statusLine, connection;  // connection: the Connection header expected, "" none
    } cases[] = {
        {"GET /images//../index.html HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404", ""},
        {"GET //index.html HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK", ""},
        {"GET /%69ndex.html?v=3 HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK", ""},
        {"GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 200 OK", "Connection: close\r\n"},
        {"GET / HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", ""},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "HTTP/1.0 200 OK", "Connection: keep-alive\r\n"},
    };
    for (const auto& c : cases) {
        std::string raw = rawExchange(port_, c.request, std::chrono::milliseconds(500));
        EXPECT_EQ(raw.rfind(c.statusLine, 0), 0u) << c.request << raw.substr(0, 200);
        if (c.statusLine.find("200") == std::string::npos) continue;
        std::size_t end = raw.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos) << c.request;
        std::string head = raw.substr(0, end + 2);
        EXPECT_EQ(raw.substr(end + 4), body) << c.request;
        EXPECT_NE(head.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos) << head;
        EXPECT_EQ(head.find("Connection:") == std::string::npos, c.connection.empty()) << head;
        if (!c.connection.empty()) EXPECT_NE(head.find(c.connection), std::string::npos) << head;
    }
}

TEST_P(HttpTest, WebFilesChangedAddedOrRemovedOnDiskAreSeenWithinASecond) {
    HttpClient client(port_);
    auto before = client.get("/game.js");
    ASSERT_EQ(before.status, 200);
    writeFile(web_ / "game.js", "console.log('new');\n");
    writeFile(web_ / "added.txt", "added after start");
    std::filesystem::remove(web_ / "sw.js");
    EXPECT_EQ(client.get("/added.txt").body, "added after start") << "a new file is found at its first request";
    // Files in memory are checked against the disk at most once a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    auto after = client.get("/game.js");
    EXPECT_EQ(after.body, "console.log('new');\n");
    EXPECT_NE(after.header("etag"), before.header("etag"));
    EXPECT_EQ(client.get("/sw.js").status, 404);
    EXPECT_EQ(client.get("/game.js", {{"If-None-Match", before.header("etag")}}).status, 200);
}

TEST_P(HttpTest, WebHostStaysInsideItsFolder) {
    HttpClient client(port_);
    for (const std::string& path :
         std::vector<std::string>{"/missing.js", "/.secret", "/escape.txt", "/../outside.txt", "/%2e%2e/outside.txt",
                                  "/images/%2e%2e/%2e%2e/outside.txt", "/images/..%2f..%2foutside.txt",
                                  "/game.wasm%00.txt", "/images\\..\\..\\outside.txt"}) {
        auto res = client.get(path);
        EXPECT_EQ(res.status, 404) << path;
        EXPECT_EQ(res.body.find("outside the root"), std::string::npos) << path;
    }
    EXPECT_EQ(client.request("DELETE", "/index.html").status, 405);
    std::string raw = rawExchange(port_, "GET /../outside.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                                  std::chrono::seconds(3));
    EXPECT_EQ(raw.rfind("HTTP/1.1 404", 0), 0u);
}

// Which handler a path reaches: whole paths match whole (the score post with or without its last
// slash), the leaderboard by its prefix, queries are ignored, and every other path is a static file.
// A handler's own answer (400 from the score post for a body that is not a form, 400 from the
// leaderboard for a bad rest) shows that the request got there and not to the static files.
TEST_P(HttpTest, EachPathReachesItsHandler) {
    struct Case {
        const char* method;
        std::string target;
        int status;
        std::string allow;  // the 405's Allow header
    };
    const std::string json = "{\"score\":1}";
    const std::vector<Case> cases{
        {"POST", "/post/korvex/score/", 400, ""},
        {"POST", "/post/korvex/score", 400, ""},
        {"GET", "/post/korvex/score", 405, "POST"},
        {"HEAD", "/post/korvex/score/", 405, "POST"},
        {"POST", "/post/korvex/score/x", 405, "GET, HEAD"},
        {"GET", boardPath + "abc/dev", 400, ""},
        {"HEAD", boardPath + "abc/dev", 400, ""},
        {"PUT", boardPath + "1/dev", 405, "GET, HEAD"},
        {"GET", boardPath.substr(0, boardPath.size() - 1), 404, ""},
        {"GET", "/healthz?probe=1", 200, ""},
        {"HEAD", "/healthz", 200, ""},
        {"POST", "/healthz", 405, "GET, HEAD"},
        {"GET", "/healthz/", 404, ""},
        {"HEAD", "/metrics", 200, ""},
        {"DELETE", "/metrics", 405, "GET, HEAD"},
        {"GET", "/metricsz", 404, ""},
        {"GET", "/game.js?v=2", 200, ""},
    };
    HttpClient client(port_);
    for (const Case& c : cases) {
        auto res = client.request(c.method, c.target, c.method == std::string("POST") ? json : "",
                                  {{"Content-Type", "application/json"}});
        EXPECT_EQ(res.status, c.status) << c.method << " " << c.target;
        EXPECT_EQ(res.header("allow"), c.allow) << c.method << " " << c.target;
    }
}

// With every slot taken, a new connection takes the slot of the one that has waited longest for a
// request (here a slow client that sent half a header): the new client is served, the others keep
// working.
TEST_P(HttpTest, AFullServerShedsTheLongestWaitingConnection) {
    namespace asio = boost::asio;
    stopServer();
    start(0, 2);
    asio::io_context io;
    asio::ip::tcp::socket slow(io);
    slow.connect({asio::ip::make_address("127.0.0.1"), port_});
    asio::write(slow, asio::buffer(std::string("GET /healthz HTTP/1.1\r\nHost")));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // so that it is the one waiting longest
    HttpClient busy(port_);
    ASSERT_EQ(busy.get("/healthz").status, 200);
    std::string third =
        rawExchange(port_, "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", std::chrono::seconds(3));
    EXPECT_EQ(third.rfind("HTTP/1.1 200", 0), 0u) << third;
    std::string rest;
    boost::system::error_code ec;
    asio::read(slow, asio::dynamic_buffer(rest), ec);
    EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
    EXPECT_EQ(rest, "") << "the shed connection was answered";
    EXPECT_EQ(busy.get("/healthz").status, 200);
    EXPECT_NE(busy.get("/metrics").body.find("velmora_http_connections_shed_total 1\n"), std::string::npos);
}

TEST_P(HttpTest, OneAddressCannotTakeEveryConnection) {
    stopServer();
    start(0, 10000, 3);
    const std::string request = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    std::vector<std::unique_ptr<HttpClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<HttpClient>(port_));
        ASSERT_EQ(held.back()->get("/healthz").status, 200);
    }
    std::string refused = rawExchange(port_, request, std::chrono::seconds(3));
    EXPECT_EQ(refused.rfind("HTTP/1.1 429", 0), 0u) << refused;
    EXPECT_NE(refused.find("too many open connections from your address"), std::string::npos) << refused;
    // Another address is served meanwhile, and held connections keep working.
    EXPECT_EQ(rawExchange(port_, request, std::chrono::seconds(3), "127.0.1.1").rfind("HTTP/1.1 200", 0), 0u);
    // The cap counts the whole /24: another address of it is refused too.
    EXPECT_EQ(rawExchange(port_, request, std::chrono::seconds(3), "127.0.0.2").rfind("HTTP/1.1 429", 0), 0u);
    EXPECT_EQ(held.front()->get("/healthz").status, 200);
    // A slot given back is free again (the server sees the close a moment later).
    held.pop_back();
    std::string again;
    for (int attempt = 0; attempt < 100 && again.rfind("HTTP/1.1 200", 0) != 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        again = rawExchange(port_, request, std::chrono::seconds(3));
    }
    EXPECT_EQ(again.rfind("HTTP/1.1 200", 0), 0u) << again;
}

TEST_P(HttpTest, KeepAliveServesManyRequestsOnOneConnection) {
    // Two requests pipelined in one write, then a third on the same connection.
    std::string req =
        "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\nGET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    std::string answer = rawExchange(port_, req, std::chrono::seconds(3));
    EXPECT_EQ(count(answer, "HTTP/1.1 200 OK"), 2u);
    HttpClient client(port_);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(client.get("/healthz").status, 200);
    EXPECT_TRUE(client.connected());
}

TEST_P(HttpTest, StopAnswersEveryPostItTook) {
    // Clients keep posting while the server stops: every post answered 200 is in the store.
    std::atomic<bool> go{true};
    std::vector<std::thread> clients;
    std::vector<std::int64_t> acked(4, -1);
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&, c] {
            try {
                HttpClient client(port_);
                for (int i = 0; go; ++i) {
                    if (client.postForm(post("stop" + std::to_string(c), i, 1)).status != 200) break;
                    acked[c] = i;
                }
            } catch (...) {
                // The connection went away during the stop.
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stopServer();
    go = false;
    for (auto& t : clients) t.join();
    for (int c = 0; c < 4; ++c) {
        ASSERT_GE(acked[c], 0);
        EXPECT_GE(store_->player("stop" + std::to_string(c))->latest, acked[c]);
    }
    EXPECT_THROW(HttpClient{port_}, std::exception) << "still accepting after stop";
}

namespace {
// A store that answers each post at once and keeps its callback until the store goes, as a store
// thread that lets go of a batch late does.
class HoldingStore final : public Store {
public:
    void submit(ScorePost, Done done) override {
        done(true);
        held_.push_back(std::move(done));
    }
    BoardView board(std::string_view, std::size_t, std::size_t) override { return {}; }
    std::optional<PlayerRecord> player(std::string_view) override { return std::nullopt; }
    StoreHealth health() override { return {"holding", true, "ok"}; }
    void close() override {}

private:
    std::vector<Done> held_;
};

// A store that throws what no handler expects, once.
class ThrowingStore final : public Store {
public:
    void submit(ScorePost, Done done) override { done(true); }
    BoardView board(std::string_view, std::size_t, std::size_t) override { return {}; }
    std::optional<PlayerRecord> player(std::string_view) override { return std::nullopt; }
    StoreHealth health() override {
        if (!thrown_.exchange(true)) throw std::runtime_error("unexpected");
        return {"throwing", true, "ok"};
    }
    void close() override {}

private:
    std::atomic<bool> thrown_{false};
};
}  // namespace

// An exception out of a handler ends its connection, never the process: the next client is served.
TEST(HttpServerLifetime, AnExceptionInAHandlerEndsOnlyItsConnection) {
    ThrowingStore store;
    ScratchDir scratch("throwing");
    ServerOptions options;
    options.port = 0;
    options.webRoot = (scratch.path() / "web").string();
    options.threads = 1;
    auto server = std::make_unique<HttpServer>(options, store);
    std::thread runner([&] { server->run(); });
    std::string first =
        rawExchange(server->port(), "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", std::chrono::seconds(3));
    EXPECT_EQ(first, "") << "the connection whose handler threw is closed unanswered";
    EXPECT_EQ(HttpClient(server->port()).get("/healthz").status, 200);
    server->stop();
    runner.join();
}

// The callback a store keeps must not keep the connection: the server would wait for it at stop,
// and the connection would end later on the store's side, after the server is gone (a use after
// free the sanitizer build reports).
TEST(HttpServerLifetime, ACallbackTheStoreKeepsDoesNotKeepTheConnection) {
    HoldingStore store;
    ScratchDir scratch("holding");
    ServerOptions options;
    options.port = 0;
    options.webRoot = (scratch.path() / "web").string();
    options.threads = 2;
    options.postRate = 0;
    options.stopGrace = std::chrono::milliseconds(3000);
    auto server = std::make_unique<HttpServer>(options, store);
    std::thread runner([&] { server->run(); });
    {
        HttpClient client(server->port());
        ASSERT_EQ(client.postForm(post("holder", 5, 1)).status, 200);
    }
    auto begin = std::chrono::steady_clock::now();
    server->stop();
    runner.join();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(2500))
        << "the stop waited out its grace period for a connection the store still held";
}

// A Redis that hangs (SIGSTOP) holds up posts and pages, which need it, but not files, health or
// metrics: those are answered from state kept off the request threads. Twenty health checks at
// once used to hold both request threads for 2 s each, so the file waited about 20 s.
class HangingStoreTest : public HttpTest {};

TEST_P(HangingStoreTest, FilesHealthAndMetricsAnswerWhileRedisHangs) {
    HttpClient client(port_);
    ASSERT_EQ(client.get("/healthz").status, 200);
    ASSERT_TRUE(redis_->hang());
    struct Continue {
        RedisServer& redis;
        ~Continue() { redis.signal(SIGCONT); }
    } resume{*redis_};

    std::atomic<int> answered{0};
    std::vector<std::thread> checks;
    for (int i = 0; i < 20; ++i) {
        checks.emplace_back([&, i] {
            HttpClient c(port_);
            if (c.get(i % 2 ? "/metrics" : "/healthz").status != 0) ++answered;
        });
    }
    // Liveness, not speed: everything answers well inside a deadline far below the old 20 s.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto file = client.get("/index.html");
    EXPECT_EQ(file.status, 200);
    while (answered < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(answered.load(), 20) << "health and metrics waited on Redis";
    EXPECT_TRUE(std::chrono::steady_clock::now() < deadline) << "answers came only after the 5 s deadline";

    // Once the probe is overdue, health says the store is down and metrics agree.
    HttpResponse health;
    for (int attempt = 0; attempt < 150 && health.status != 503; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        health = client.get("/healthz");
    }
    EXPECT_EQ(health.status, 503);
    EXPECT_NE(health.body.find("\"status\":\"not ready\""), std::string::npos) << health.body;
    EXPECT_NE(health.body.find("no answer from redis"), std::string::npos) << health.body;
    EXPECT_NE(client.get("/metrics").body.find("velmora_store_up{backend=\"redis\"} 0\n"), std::string::npos);
    redis_->signal(SIGCONT);
    for (auto& t : checks) t.join();
    for (int attempt = 0; attempt < 150 && health.status != 200; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        health = client.get("/healthz");
    }
    EXPECT_EQ(health.status, 200) << "health follows Redis back";
}

// Pages on Redis reuse the top list they rendered until any server's post changes it; a Redis that
// hangs fails the pages waiting on it (after the read limit, not forever), and pages come back with it.
TEST(RedisPages, TopListFollowsPostsOfAnotherServerAndSurvivesAHang) {
    ScratchDir scratch("redis-pages");
    RedisServer redis(scratch.path() / "redis");
    auto storeA = openStore(redis.url());
    auto storeB = openStore(redis.url());
    ServerOptions options;
    options.port = 0;
    options.webRoot = (scratch.path() / "web").string();
    options.threads = 2;
    options.postRate = 0;
    HttpServer a(options, *storeA), b(options, *storeB);
    std::thread runA([&] { a.run(); }), runB([&] { b.run(); });
    HttpClient toA(a.port()), toB(b.port());
    auto cell = [](const std::string& id, int level) {
        return "<td>" + shortDeviceId(id) + "</td><td class=\"n\">" + std::to_string(level) + "</td>";
    };

    ASSERT_EQ(toA.postForm(post("first", 100, 1)).status, 200);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(toA.get(boardPath + "0/nobody").body.find(cell("first", 1)), std::string::npos);
    ASSERT_EQ(toB.postForm(post("second", 500, 2)).status, 200);  // a new leader, through the other server
    ASSERT_EQ(toB.postForm(post("first", 1, 7)).status, 200);     // no new best; the level shown changes
    for (int i = 0; i < 3; ++i) {
        std::string page = HttpClient(a.port()).get(boardPath + "0/nobody").body;
        EXPECT_NE(page.find("<td class=\"n\">1</td>" + cell("second", 2)), std::string::npos) << page;
        EXPECT_NE(page.find("<td class=\"n\">2</td>" + cell("first", 7)), std::string::npos) << page;
    }

    // The page is asked once the kernel shows Redis stopped, and counts only if it was still stopped
    // when the answer came: a Redis resumed meanwhile (once seen under load, from no signal of this
    // test) may rightly answer, so it is stopped and asked again.
    HttpResponse hung;
    bool stoppedThroughout = false;
    auto waited = std::chrono::steady_clock::duration{};
    for (int attempt = 0; attempt < 3 && !stoppedThroughout; ++attempt) {
        ASSERT_TRUE(redis.hang()) << "redis-server did not stop";
        auto begin = std::chrono::steady_clock::now();
        hung = toA.get(boardPath + "0/nobody");
        waited = std::chrono::steady_clock::now() - begin;
        stoppedThroughout = redis.stopped();
        if (!stoppedThroughout)
            std::cerr << "redis-server was resumed during the page (answered " << hung.status << ")\n";
    }
    ASSERT_TRUE(stoppedThroughout) << "redis-server kept being resumed";
    EXPECT_EQ(hung.status, 503);
    EXPECT_LT(waited, std::chrono::seconds(10)) << "a page waited on a hung Redis";
    redis.signal(SIGCONT);
    HttpResponse back;
    for (int attempt = 0; attempt < 50 && back.status != 200; ++attempt)
        back = HttpClient(a.port()).get(boardPath + "0/second");
    EXPECT_EQ(back.status, 200);
    EXPECT_NE(back.body.find("Your rank <b>1</b> of 2"), std::string::npos);

    a.stop();
    b.stop();
    runA.join();
    runB.join();
    storeA->close();
    storeB->close();
}

// Only for Redis, because the test needs a separate store process that it can stop with a signal.
INSTANTIATE_TEST_SUITE_P(Redis, HangingStoreTest, ::testing::Values("redis"), velmora::test::backendName);

// Runs the tests written for HttpTest once per backend. Those of HangingStoreTest are not
// included, as each suite is instantiated by its own name.
INSTANTIATE_TEST_SUITE_P(Backends, HttpTest, ::testing::Values("sqlite", "redis"), velmora::test::backendName);

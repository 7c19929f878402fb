// The store contract, the same on both backends: what a post records, ranks and ties against a
// brute-force reference, and what survives reopening.
#include <future>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <algorithm>
#include <map>
#include <random>

#include "RedisStore.h"
#include "SqliteStore.h"
#include "StoreFixture.h"

using namespace velmora::server;
using velmora::test::StoreTest;

namespace {

struct Reference {
    struct Row {
        std::int64_t best, level, latest;
        std::size_t reachedAt;
    };
    std::map<std::string, Row> rows;
    std::size_t clock = 0;

    void post(const ScorePost& p) {
        ++clock;
        auto it = rows.find(p.deviceId);
        if (it == rows.end()) {
            rows[p.deviceId] = Row{p.score, p.level, p.score, clock};
            return;
        }
        if (p.score > it->second.best) {
            it->second.best = p.score;
            it->second.reachedAt = clock;
        }
        it->second.level = p.level;
        it->second.latest = p.score;
    }

    std::vector<std::string> ranking() const {
        std::vector<std::string> order;
        for (auto& [id, row] : rows) order.push_back(id);
        std::sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
            const Row &x = rows.at(a), &y = rows.at(b);
            return x.best != y.best ? x.best > y.best : x.reachedAt < y.reachedAt;
        });
        return order;
    }
};

}  // namespace

TEST_P(StoreTest, PostKeepsBestAndFollowsLatest) {
    ASSERT_EQ(postAll(*store_, {{"p1", 500, 2}, {"p1", 900, 3}, {"p1", 100, 4}}), 3u);
    auto record = store_->player("p1");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->best, 900);
    EXPECT_EQ(record->latest, 100);
    EXPECT_EQ(record->level, 4);
    EXPECT_FALSE(store_->player("nobody"));

    BoardView view = store_->board("p1", 100, 2);
    ASSERT_EQ(view.top.size(), 1u);
    EXPECT_EQ(view.top[0].best, 900);
    EXPECT_EQ(view.top[0].level, 4);
    EXPECT_EQ(view.playerRank, 1);
    EXPECT_FALSE(store_->board("nobody", 100, 2).playerRank);
}

TEST_P(StoreTest, TiesRankWhoReachedTheScoreFirst) {
    // b reaches 1000 first, a later; a re-posting 1000 does not move it ahead; c posting less then
    // 1000 again is last of the three; extreme scores order correctly.
    reopenWith(anyRise());
    ASSERT_EQ(postAll(*store_, {{"a", 10, 1},
                                {"b", 1000, 1},
                                {"a", 1000, 1},
                                {"c", 1000, 1},
                                {"b", 1000, 2},
                                {"c", 5, 1},
                                {"max", INT64_MAX, 1},
                                {"min", INT64_MIN, 1},
                                {"neg", -1, 1}}),
              9u);
    BoardView view = store_->board("c", 100, 2);
    std::vector<std::string> ids;
    for (auto& e : view.top) ids.push_back(e.deviceId);
    EXPECT_EQ(ids, (std::vector<std::string>{"max", "b", "a", "c", "neg", "min"}));
    EXPECT_EQ(view.top[0].best, INT64_MAX);
    EXPECT_EQ(view.top[5].best, INT64_MIN);
    EXPECT_EQ(view.playerRank, 4);
    EXPECT_EQ(store_->player("c")->latest, 5);
}

namespace {
// What the store answered to one post.
PostResult::Kind answer(Store& store, ScorePost post) {
    std::promise<PostResult::Kind> done;
    auto result = done.get_future();
    store.submit(std::move(post), [&](PostResult r) { done.set_value(r.kind); });
    return result.get();
}
ScorePost keyed(const std::string& device, std::int64_t score, const std::string& key) {
    ScorePost p{device, score, 1};
    if (!key.empty()) p.keyHash = deviceKeyHash(key);
    return p;
}
}  // namespace

// A device's first post with a key claims its id: from then on only that key changes the record,
// across a reopen. An id posted before keys existed keeps working without one until it first
// posts with one. A refused post changes nothing.
TEST_P(StoreTest, OnlyTheFirstKeyChangesARecord) {
    const std::string mine(40, 'm'), theirs(40, 't');
    ASSERT_EQ(answer(*store_, keyed("legacy", 100, "")), PostResult::stored);
    ASSERT_EQ(answer(*store_, keyed("legacy", 150, "")), PostResult::stored) << "an id without a key keeps working";
    ASSERT_EQ(answer(*store_, keyed("legacy", 200, mine)), PostResult::stored) << "the first post with a key claims it";
    ASSERT_EQ(answer(*store_, keyed("owned", 300, mine)), PostResult::stored);
    for (int round = 0; round < 2; ++round) {
        for (const char* device : {"legacy", "owned"}) {
            EXPECT_EQ(answer(*store_, keyed(device, 999999, "")), PostResult::forbidden) << device;
            EXPECT_EQ(answer(*store_, keyed(device, 999999, theirs)), PostResult::forbidden) << device;
        }
        EXPECT_EQ(store_->player("legacy")->latest, 200 + round);
        EXPECT_EQ(store_->player("owned")->best, 300);
        ASSERT_EQ(answer(*store_, keyed("legacy", 201, mine)), PostResult::stored);
        reopenWith(policy_);
    }
    // Several posts in one batch: the claim of the first holds for the rest of the batch.
    std::vector<ScorePost> batch{keyed("race", 10, mine), keyed("race", 99999, theirs), keyed("race", 99999, ""),
                                 keyed("race", 20, mine)};
    EXPECT_EQ(postAll(*store_, batch), 2u);
    EXPECT_EQ(store_->player("race")->latest, 20);
    EXPECT_EQ(store_->player("race")->best, 20);
}

// A best rises no faster than the highest bet at the highest pay allows since the last accepted
// post, and a first post holds no more than a new player can; a refused post changes nothing.
TEST_P(StoreTest, ImpossibleJumpsAreRefused) {
    reopenWith({1, 50000});  // one credit a second; a first post of at most 50,000
    EXPECT_EQ(answer(*store_, keyed("rich", 50001, "")), PostResult::implausible);
    EXPECT_FALSE(store_->player("rich")) << "a refused first post created a player";
    ASSERT_EQ(answer(*store_, keyed("steady", 50000, "")), PostResult::stored);
    EXPECT_EQ(answer(*store_, keyed("steady", 51001, "")), PostResult::implausible);
    EXPECT_EQ(answer(*store_, keyed("steady", 9007199254740992, "")), PostResult::implausible);
    // Falling and coming back to the best is play; one credit more is within the first second.
    EXPECT_EQ(answer(*store_, keyed("steady", 10, "")), PostResult::stored);
    EXPECT_EQ(answer(*store_, keyed("steady", 50000, "")), PostResult::stored);
    EXPECT_EQ(answer(*store_, keyed("steady", 50001, "")), PostResult::stored);
    auto record = store_->player("steady");
    EXPECT_EQ(record->best, 50001);
    EXPECT_EQ(record->latest, 50001);
}

TEST_P(StoreTest, TopListFollowsEveryChange) {
    auto ids = [](const BoardView& v) {
        std::string out;
        for (auto& e : v.top) out += e.deviceId + ":" + std::to_string(e.best) + ":" + std::to_string(e.level) + " ";
        return out;
    };
    ASSERT_EQ(postAll(*store_, {{"a", 300, 1}, {"b", 200, 1}}), 2u);
    EXPECT_EQ(ids(store_->board("a", 100, 2)), "a:300:1 b:200:1 ");
    ASSERT_EQ(postAll(*store_, {{"b", 50, 6}}), 1u);  // same best, new level
    EXPECT_EQ(ids(store_->board("a", 100, 2)), "a:300:1 b:200:6 ");
    ASSERT_EQ(postAll(*store_, {{"c", 250, 2}}), 1u);  // a newcomer between them
    EXPECT_EQ(ids(store_->board("a", 100, 2)), "a:300:1 c:250:2 b:200:6 ");
    ASSERT_EQ(postAll(*store_, {{"b", 400, 7}}), 1u);  // a new best to the front
    EXPECT_EQ(ids(store_->board("x", 100, 2)), "b:400:7 a:300:1 c:250:2 ");
    EXPECT_EQ(ids(store_->board("x", 2, 2)), "b:400:7 a:300:1 ");
}

// A page keeps the top list it read until a post changes it; the changes that matter most happen at
// the last place of the top, and several of them land in one batch.
TEST_P(StoreTest, TopListFollowsChangesAtItsLastPlace) {
    Reference reference;
    auto post = [&](std::vector<ScorePost> posts) {
        for (auto& p : posts) reference.post(p);
        return postAll(*store_, posts) == posts.size();
    };
    auto expectTop = [&](const char* step) {
        auto order = reference.ranking();
        BoardView view = store_->board("p000", 100, 2);
        ASSERT_EQ(view.top.size(), 100u) << step;
        for (std::size_t i = 0; i < 100; ++i) {
            EXPECT_EQ(view.top[i].deviceId, order[i]) << step << ", rank " << i + 1;
            EXPECT_EQ(view.top[i].level, reference.rows[order[i]].level) << step << ", rank " << i + 1;
        }
    };
    std::vector<ScorePost> start;
    for (int i = 0; i < 150; ++i) start.push_back({"p" + std::to_string(1000 + i).substr(1), 1000 + i, 1});
    ASSERT_TRUE(post(start));
    expectTop("start");                                    // p050 is 100th, p049 101st
    ASSERT_TRUE(post({{"p049", 10, 3}, {"p050", 5, 7}}));  // below the top, then a new level at its last place
    expectTop("level at the last place");
    ASSERT_TRUE(
        post({{"p010", 1020, 2}, {"p049", 1050, 4}, {"p048", 1051, 5}}));  // a tie after p050, then p048 ahead of it
    expectTop("entering at the last place");
    ASSERT_TRUE(post({{"p000", 999, 9}, {"p001", 5, 9}}));  // only below the top
    expectTop("below the top");
    std::vector<ScorePost> many;  // more than one script call's worth, one of them to the front
    for (int i = 0; i < 700; ++i) many.push_back({"p" + std::to_string(1000 + i % 140).substr(1), i % 140, 1 + i % 30});
    many.push_back({"newcomer", 5000, 2});
    ASSERT_TRUE(post(many));
    expectTop("many posts");
}

TEST_P(StoreTest, RanksMatchBruteForceOnRandomPosts) {
    reopenWith(anyRise());
    std::mt19937_64 rng(20261222);
    std::vector<ScorePost> posts;
    Reference reference;
    for (int i = 0; i < 4000; ++i) {
        ScorePost p;
        p.deviceId = "dev" + std::to_string(rng() % 400);
        // A narrow range makes ties common; now and then a huge or negative score.
        std::uint64_t kind = rng() % 20;
        p.score = kind == 0 ? static_cast<std::int64_t>(rng()) : static_cast<std::int64_t>(rng() % 60) * 100;
        p.level = 1 + static_cast<std::int64_t>(rng() % 30);
        posts.push_back(p);
        reference.post(p);
    }
    // Half before, half after a reopen: the order of ties must survive it.
    std::vector<ScorePost> first(posts.begin(), posts.begin() + 2000), second(posts.begin() + 2000, posts.end());
    ASSERT_EQ(postAll(*store_, first), first.size());
    store_->close();
    store_ = open();
    ASSERT_EQ(postAll(*store_, second), second.size());

    auto order = reference.ranking();
    constexpr std::size_t top = 100, around = 2;
    BoardView any = store_->board("unknown", top, around);
    ASSERT_EQ(any.players, static_cast<std::int64_t>(order.size()));
    ASSERT_EQ(any.top.size(), top);
    for (std::size_t i = 0; i < top; ++i) {
        EXPECT_EQ(any.top[i].deviceId, order[i]) << "rank " << i + 1;
        EXPECT_EQ(any.top[i].rank, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(any.top[i].best, reference.rows[order[i]].best);
        EXPECT_EQ(any.top[i].level, reference.rows[order[i]].level);
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        BoardView view = store_->board(order[i], top, around);
        ASSERT_EQ(view.playerRank, static_cast<std::int64_t>(i + 1)) << order[i];
        if (i < top) {
            EXPECT_TRUE(view.around.empty());
            continue;
        }
        std::size_t from = i - around, to = std::min(order.size() - 1, i + around);
        ASSERT_EQ(view.around.size(), to - from + 1) << order[i];
        for (std::size_t k = from; k <= to; ++k) {
            EXPECT_EQ(view.around[k - from].deviceId, order[k]);
            EXPECT_EQ(view.around[k - from].rank, static_cast<std::int64_t>(k + 1));
        }
    }
    for (auto& [id, row] : reference.rows) {
        auto record = store_->player(id);
        ASSERT_TRUE(record) << id;
        EXPECT_EQ(record->latest, row.latest);
        EXPECT_EQ(record->level, row.level);
    }
}

TEST_P(StoreTest, CloseAnswersEveryQueuedPostAndRefusesLaterOnes) {
    std::vector<ScorePost> posts;
    for (int i = 0; i < 3000; ++i) posts.push_back({"q" + std::to_string(i % 50), i, 1});
    std::atomic<int> durable{0}, answered{0};
    for (auto& p : posts) store_->submit(p, [&](bool ok) { ++answered, durable += ok; });
    store_->close();
    EXPECT_EQ(answered.load(), 3000);
    EXPECT_EQ(durable.load(), 3000);
    bool late = true;
    store_->submit({"late", 1, 1}, [&](bool ok) { late = ok; });
    EXPECT_FALSE(late);

    store_ = open();
    for (int d = 0; d < 50; ++d) EXPECT_EQ(store_->player("q" + std::to_string(d))->latest, 2950 + d);
}

TEST_P(StoreTest, HealthReportsBackendAndPlayers) {
    ASSERT_EQ(postAll(*store_, {{"h1", 1, 1}, {"h2", 2, 1}}), 2u);
    StoreHealth health = healthWhen(*store_, [](const StoreHealth& h) { return h.players == 2; });
    EXPECT_EQ(health.backend, GetParam());
    EXPECT_TRUE(health.ready);
    EXPECT_EQ(health.players, 2);
    EXPECT_GE(health.postsWritten, 2u);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values("sqlite", "redis"), velmora::test::backendName);

TEST(RedisStore, MemberTextSortsByScoreDescending) {
    std::vector<std::int64_t> scores{INT64_MIN, -5, -1, 0, 1, 5000, INT64_MAX};
    for (std::size_t i = 0; i + 1 < scores.size(); ++i) {
        EXPECT_GT(RedisStore::encodeBest(scores[i]), RedisStore::encodeBest(scores[i + 1]));
    }
    for (auto s : scores) EXPECT_EQ(RedisStore::decodeBest(RedisStore::encodeBest(s)), s);
}

TEST(RedisStore, ServersSharingOneRedisGiveTheSameRanks) {
    velmora::test::ScratchDir scratch("redis-shared");
    velmora::test::RedisServer redis(scratch.path());
    auto one = openStore(redis.url());
    auto two = openStore(redis.url());
    std::vector<ScorePost> a{{"x", 100, 1}, {"y", 300, 2}}, b{{"z", 200, 3}, {"x", 300, 4}};
    ASSERT_EQ(StoreTest::postAll(*one, a) + 0, 2u);
    ASSERT_EQ(StoreTest::postAll(*two, b) + 0, 2u);
    ASSERT_EQ(one->board("x", 100, 2).top.size(), 3u);
    ASSERT_EQ(StoreTest::postAll(*two, {{"z", 200, 9}}), 1u);  // seen by the other server at once
    for (auto* store : {one.get(), two.get()}) {
        BoardView view = store->board("x", 100, 2);
        EXPECT_EQ(view.top[2].level, 9);
        ASSERT_EQ(view.top.size(), 3u);
        EXPECT_EQ(view.top[0].deviceId, "y");  // reached 300 before x did
        EXPECT_EQ(view.top[1].deviceId, "x");
        EXPECT_EQ(view.top[1].level, 4);
        EXPECT_EQ(view.top[2].deviceId, "z");
        EXPECT_EQ(view.playerRank, 2);
    }
    one->close();
    two->close();
}

TEST(RedisStore, ReportsAnUnreachableServer) {
    EXPECT_THROW(openStore("redis://127.0.0.1:" + std::to_string(velmora::test::freePort())), StoreError);
}

TEST(RedisStore, FailsPostsWhileRedisIsDownAndRecovers) {
    velmora::test::ScratchDir scratch("redis-down");
    velmora::test::RedisServer redis(scratch.path());
    auto store = openStore(redis.url());
    ASSERT_EQ(StoreTest::postAll(*store, {{"r", 1, 1}}), 1u);
    redis.kill9();
    EXPECT_EQ(StoreTest::postAll(*store, {{"r", 2, 1}}), 0u);
    EXPECT_FALSE(StoreTest::healthWhen(*store, [](const StoreHealth& h) { return !h.ready; }).ready);
    EXPECT_THROW(store->board("r", 100, 2), StoreError);
    redis.restart();
    // The append-only file brought back the first post; the refused one is not there.
    EXPECT_EQ(store->player("r")->latest, 1);
    EXPECT_EQ(StoreTest::postAll(*store, {{"r", 3, 1}}), 1u);
    EXPECT_EQ(store->player("r")->latest, 3);
    store->close();
}

// A page may reuse its top list only while the index has not changed since it was read.
TEST(SqliteStore, TopStampHoldsUntilTheNextPost) {
    velmora::test::ScratchDir scratch("sqlite-stamp");
    auto store = openStore("sqlite:" + (scratch.path() / "board.db").string());
    ASSERT_EQ(StoreTest::postAll(*store, {{"a", 300, 1}, {"b", 200, 1}}), 2u);
    BoardView first = store->boardFor("a", 100, 2, {});
    EXPECT_FALSE(first.topOmitted);
    ASSERT_EQ(first.top.size(), 2u);
    ASSERT_NE(first.topStamp.source, 0u);

    BoardView same = store->boardFor("b", 100, 2, first.topStamp);
    EXPECT_TRUE(same.topOmitted);
    EXPECT_TRUE(same.top.empty());
    EXPECT_EQ(same.playerRank, 2);
    EXPECT_FALSE(store->boardFor("b", 2, 2, first.topStamp).topOmitted) << "another size is another list";

    ASSERT_EQ(StoreTest::postAll(*store, {{"b", 100, 5}}), 1u);  // no new best; the level shown changes
    BoardView after = store->boardFor("b", 100, 2, first.topStamp);
    EXPECT_FALSE(after.topOmitted);
    ASSERT_EQ(after.top.size(), 2u);
    EXPECT_EQ(after.top[1].level, 5);
    EXPECT_NE(after.topStamp, first.topStamp);
    store->close();
}

TEST(SqliteStore, ReportsAnUnusablePath) {
    velmora::test::ScratchDir scratch("sqlite-bad");
    std::filesystem::create_directories(scratch.path() / "a-folder");
    EXPECT_THROW(openStore("sqlite:" + (scratch.path() / "a-folder").string()), StoreError);
    EXPECT_THROW(openStore("sqlite:"), StoreError);
    EXPECT_THROW(openStore("mysql://x"), StoreError);
    EXPECT_THROW(openStore("redis://127.0.0.1:notaport"), StoreError);
    EXPECT_THROW(openStore("sqlite:" + (scratch.path() / "x.db").string() + "?sync=off"), StoreError);
    EXPECT_THROW(openStore("redis://user:secret@127.0.0.1:6379"), StoreError);
}

TEST(SqliteStore, CreatesTheFolderOfItsFile) {
    velmora::test::ScratchDir scratch("sqlite-new");
    auto store = openStore("sqlite:" + (scratch.path() / "data" / "deeper" / "v.db").string());
    EXPECT_TRUE(std::filesystem::exists(scratch.path() / "data" / "deeper" / "v.db"));
    store->close();
}

// At sync=full a batch is written while earlier ones are still syncing, so a post must build on
// its player's record from those batches, not on the board they have not reached yet. A small log
// limit cuts batches to 16 posts; few players post many times each, at both durabilities, and the
// result must match the reference and survive reopening.
TEST(SqliteStore, BatchesStillSyncingBuildOnEachOther) {
    for (auto sync : {SqliteStore::Sync::full, SqliteStore::Sync::normal}) {
        velmora::test::ScratchDir scratch("sqlite-pipeline");
        const std::string path = (scratch.path() / "board.db").string();
        std::mt19937_64 rng(77);
        std::vector<ScorePost> posts;
        Reference reference;
        for (int i = 0; i < 3000; ++i) {
            ScorePost p{"p" + std::to_string(rng() % 40), static_cast<std::int64_t>(rng() % 500),
                        1 + static_cast<std::int64_t>(i % 9)};
            posts.push_back(p);
            reference.post(p);
        }
        auto check = [&](Store& store) {
            auto order = reference.ranking();
            BoardView view = store.board("p0", 100, 2);
            ASSERT_EQ(view.top.size(), order.size());
            for (std::size_t i = 0; i < order.size(); ++i) {
                const auto& row = reference.rows.at(order[i]);
                EXPECT_EQ(view.top[i].deviceId, order[i]) << "rank " << i + 1;
                EXPECT_EQ(view.top[i].best, row.best) << order[i];
                auto record = store.player(order[i]);
                ASSERT_TRUE(record);
                EXPECT_EQ(record->latest, row.latest) << order[i];
                EXPECT_EQ(record->level, row.level) << order[i];
            }
        };
        {
            SqliteStore store(path, sync, 64 << 10);
            ASSERT_EQ(StoreTest::postAll(store, posts), posts.size());
            check(store);
            EXPECT_EQ(store.health().postsWritten, posts.size());
            EXPECT_GE(store.health().batches, posts.size() / 16);
            store.close();
        }
        SqliteStore reopened(path, sync);
        check(reopened);
        reopened.close();
    }
}

// A Redis still loading its data (after a restart, from its append-only file) answers every command
// with LOADING: the store opens anyway and waits for it, and health says why it is not ready.
TEST(RedisLoading, TheStoreWaitsAndSaysSo) {
    namespace asio = boost::asio;
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    std::atomic<bool> stop{false};
    std::thread fake([&] {
        acceptor.non_blocking(true);
        std::vector<std::unique_ptr<asio::ip::tcp::socket>> clients;
        while (!stop) {
            boost::system::error_code ec;
            auto socket = std::make_unique<asio::ip::tcp::socket>(io);
            acceptor.accept(*socket, ec);
            if (!ec) {
                socket->non_blocking(true);
                clients.push_back(std::move(socket));
            }
            for (auto& c : clients) {
                char buffer[4096];
                std::size_t n = c->read_some(asio::buffer(buffer), ec);
                if (!ec && n > 0)
                    asio::write(*c, asio::buffer(std::string("-LOADING Redis is loading the dataset in memory\r\n")),
                                ec);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::unique_ptr<Store> store;
    EXPECT_NO_THROW(store = openStore("redis://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port())));
    if (store) {
        StoreHealth health = StoreTest::healthWhen(
            *store, [](const StoreHealth& h) { return h.state.find("LOADING") != std::string::npos; });
        EXPECT_FALSE(health.ready);
        EXPECT_NE(health.state.find("LOADING"), std::string::npos) << health.state;
        EXPECT_FALSE(StoreTest::postAll(*store, {{"early", 1, 1}}))
            << "a post acknowledged by a Redis that was loading";
        store->close();
    }
    stop = true;
    fake.join();
}

// The in-memory rank order against a sorted reference: filled at once and then updated, across
// block splits and merges, with ties and levels beyond 32 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "RankIndex.h"

using namespace velmora::server;

namespace {

struct Reference {
    std::map<std::string, PlayerRecord> players;

    std::vector<std::string> order() const {
        std::vector<std::string> ids;
        for (auto& [id, r] : players) ids.push_back(id);
        std::sort(ids.begin(), ids.end(), [&](const std::string& a, const std::string& b) {
            const auto &x = players.at(a), &y = players.at(b);
            return x.best != y.best ? x.best > y.best : x.bestSeq < y.bestSeq;
        });
        return ids;
    }
};

// Every player's rank, and the board of a sample of players, as the reference gives them.
void expectSame(const RankIndex& index, const Reference& ref, std::mt19937_64& rng) {
    auto order = ref.order();
    ASSERT_EQ(index.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) ASSERT_EQ(index.rankOf(order[i]), std::int64_t(i) + 1) << order[i];
    for (int n = 0; n < 20; ++n) {
        const std::string& who = order[rng() % order.size()];
        BoardView view = index.board(who, 100, 2);
        ASSERT_EQ(view.top.size(), std::min<std::size_t>(100, order.size()));
        for (std::size_t i = 0; i < view.top.size(); ++i) {
            EXPECT_EQ(view.top[i].deviceId, order[i]);
            EXPECT_EQ(view.top[i].rank, std::int64_t(i) + 1);
            EXPECT_EQ(view.top[i].level, ref.players.at(order[i]).level);
        }
        std::size_t place = std::size_t(*view.playerRank) - 1;
        if (place < 100) {
            EXPECT_TRUE(view.around.empty());
            continue;
        }
        std::size_t first = place - std::min<std::size_t>(place, 2), last = std::min(order.size() - 1, place + 2);
        ASSERT_EQ(view.around.size(), last - first + 1);
        for (std::size_t r = first; r <= last; ++r) {
            EXPECT_EQ(view.around[r - first].deviceId, order[r]);
            EXPECT_EQ(view.around[r - first].rank, std::int64_t(r) + 1);
            EXPECT_EQ(view.around[r - first].best, ref.players.at(order[r]).best);
        }
    }
}

}  // namespace

TEST(RankIndex, FilledThenUpdatedMatchesTheReference) {
    std::mt19937_64 rng(5);
    RankIndex index(700);  // keys sorted in runs of 700 while filling, then merged
    Reference ref;
    std::uint64_t seq = 0;
    index.reserve(100);  // far too small: the fill's table grows past it
    index.beginFill();
    for (int i = 0; i < 5000; ++i) {
        std::string id = "fill-" + std::to_string(i);
        PlayerRecord r{std::int64_t(rng() % 50), ++seq, std::int64_t(1 + rng() % 40), 0};
        index.add(id, r);
        ref.players[id] = r;
    }
    index.endFill();
    expectSame(index, ref, rng);

    // New players and rising bests, then the whole lower half jumping to the top (emptying the
    // blocks at the bottom, so they fold into their neighbours), with levels past 32 bits.
    for (int round = 0; round < 3; ++round) {
        for (int n = 0; n < 4000; ++n) {
            std::string id =
                rng() % 4 == 0 ? "new-" + std::to_string(rng() % 3000) : "fill-" + std::to_string(rng() % 5000);
            auto it = ref.players.find(id);
            std::int64_t score = std::int64_t(rng() % 80);
            PlayerRecord next = it == ref.players.end() || score > it->second.best
                                    ? PlayerRecord{score, ++seq, 0, 0}
                                    : PlayerRecord{it->second.best, it->second.bestSeq, 0, 0};
            next.level = rng() % 10 == 0 ? (std::int64_t(1) << 40) + n : std::int64_t(1 + n % 40);
            index.put(id, next);
            ref.players[id] = next;
        }
        expectSame(index, ref, rng);
    }
    auto order = ref.order();
    for (std::size_t i = order.size() / 2; i < order.size(); ++i) {
        PlayerRecord next{1000 + std::int64_t(rng() % 3), ++seq, 7, 0};
        index.put(order[i], next);
        ref.players[order[i]] = next;
    }
    expectSame(index, ref, rng);
    auto found = index.find(order.back());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->best, ref.players.at(order.back()).best);
    EXPECT_FALSE(index.find("nobody"));
    EXPECT_FALSE(index.rankOf("nobody"));
}

// Two players with the same best and order number (a damaged file) are both kept and ranked.
TEST(RankIndex, EqualKeysInAFileAreBothRanked) {
    RankIndex index;
    index.beginFill();
    index.add("a", PlayerRecord{10, 3, 1, 0});
    index.add("b", PlayerRecord{10, 3, 1, 0});
    index.add("c", PlayerRecord{20, 4, 1, 0});
    index.endFill();
    EXPECT_EQ(index.rankOf("c"), 1);
    EXPECT_EQ(index.rankOf("a"), 2);
    EXPECT_EQ(index.rankOf("b"), 3);
    index.put("b", PlayerRecord{30, 5, 2, 0});
    EXPECT_EQ(index.rankOf("b"), 1);
    EXPECT_EQ(index.rankOf("a"), 3);
    EXPECT_EQ(index.board("a", 100, 2).top.size(), 3u);
}

// A fill from a saved copy: the players come in the rank order, then the ones changed since the
// copy (raised, lowered, new) are amended; the result is the same order, and takes updates as ever.
TEST(RankIndex, FilledInOrderAndAmendedMatchesTheReference) {
    std::mt19937_64 rng(8);
    Reference ref;
    std::uint64_t seq = 0;
    for (int i = 0; i < 5000; ++i)
        ref.players["copy-" + std::to_string(i)] =
            PlayerRecord{std::int64_t(rng() % 300), ++seq, std::int64_t(1 + rng() % 40), 0};
    RankIndex index;
    index.reserve(100);  // far too small: placing the players waits for the end of the adds
    index.beginFill(true);
    for (const auto& id : ref.order()) index.add(id, ref.players.at(id));
    for (int n = 0; n < 800; ++n) {
        std::string id = n % 3 == 0 ? "new-" + std::to_string(n) : "copy-" + std::to_string(rng() % 5000);
        PlayerRecord next = ref.players.count(id) ? ref.players.at(id) : PlayerRecord{0, 0, 1, 0};
        if (n % 2 == 0 || next.bestSeq == 0) next = PlayerRecord{std::int64_t(rng() % 300), ++seq, next.level, 0};
        next.level = rng() % 10 == 0 ? (std::int64_t(1) << 40) + n : std::int64_t(1 + n % 40);
        index.amend(id, next);
        ref.players[id] = next;
    }
    ASSERT_TRUE(index.endFill());
    expectSame(index, ref, rng);
    for (int n = 0; n < 2000; ++n) {
        std::string id = "copy-" + std::to_string(rng() % 5000);
        PlayerRecord next{ref.players.at(id).best + std::int64_t(rng() % 50), ++seq, 3, 0};
        index.put(id, next);
        ref.players[id] = next;
    }
    expectSame(index, ref, rng);
}

// Players that are not in the rank order are refused whole: the index is left empty and usable.
TEST(RankIndex, AFillInOrderRefusesPlayersOutOfOrder) {
    RankIndex index;
    index.beginFill(true);
    index.add("low", PlayerRecord{1, 1, 1, 0});
    index.add("high", PlayerRecord{9, 2, 1, 0});
    EXPECT_FALSE(index.endFill());
    EXPECT_EQ(index.size(), 0u);
    EXPECT_FALSE(index.find("low"));
    index.beginFill();
    index.add("low", PlayerRecord{1, 1, 1, 0});
    index.add("high", PlayerRecord{9, 2, 1, 0});
    EXPECT_TRUE(index.endFill());
    EXPECT_EQ(index.rankOf("high"), 1);
    EXPECT_EQ(index.rankOf("low"), 2);
}

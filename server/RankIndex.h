// Players in memory, ordered by best score (ties: who reached it first), with O(log n) rank lookup.
// Compact: a player is a small number (their id here) with a 24-byte record, their device text in
// an arena, a slot in an open-addressing table and four bytes in the order. About 50 bytes a
// player at 10,000,000 with identifiers like "bench-1234567" (docs/server.md).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Store.h"

namespace velmora::server {

class RankIndex {
public:
    explicit RankIndex(std::size_t fillRun = std::size_t{1} << 20);
    ~RankIndex();
    RankIndex(const RankIndex&) = delete;
    RankIndex& operator=(const RankIndex&) = delete;

    // Adds or updates a player. `record.latest` is not kept (the store on disk has it).
    void put(std::string_view deviceId, const PlayerRecord& record);
    // The player's best, its order and level (`latest` is 0: not kept), or nothing.
    std::optional<PlayerRecord> find(std::string_view deviceId) const;
    std::optional<std::int64_t> rankOf(std::string_view deviceId) const;  // 1-based
    // `known`: when it stamps the current top list, the view leaves `top` out (see Store::boardFor).
    BoardView board(std::string_view deviceId, std::size_t top, std::size_t around, const TopStamp& known = {}) const;
    std::size_t size() const { return count_; }
    void reserve(std::size_t n);

    // Filling an empty index at start: `beginFill`, then `add` each player once (no device twice,
    // as a table keyed by device holds them), then `endFill`, which puts them all into the rank
    // order at once instead of inserting one by one: a thread of its own fills the lookup table and
    // sorts the keys in runs of `fillRun` meanwhile, and endFill merges the runs. Nothing else may
    // use the index until endFill returns.
    // `inOrder`: the players come already in the rank order (a saved copy of an index), so nothing
    // is sorted; after the last add, `amend` sets the players changed since that copy (or adds them),
    // and endFill checks the order instead of building it. endFill returns false, and leaves the
    // index empty, when the players were not in order.
    void beginFill(bool inOrder = false);
    void add(std::string_view deviceId, const PlayerRecord& record);
    void amend(std::string_view deviceId, const PlayerRecord& record);
    bool endFill();
    // Back to an empty index.
    void clear();

    // Every player in the rank order: f(deviceId, record), `latest` 0.
    template <class F> void forEachInOrder(F&& f) const {
        for (const Block& block : blocks_) {
            for (std::uint32_t i = 0; i < block.size; ++i) {
                const Id id = block.ids[i];
                const Record& r = record(id);
                f(deviceOf(id), PlayerRecord{r.best, r.seq, levelOf(id), 0});
            }
        }
    }

private:
    using Id = std::uint32_t;
    struct Record {
        std::int64_t best;
        std::uint64_t seq;
        std::uint32_t device;  // offset of the device text in the arena
        std::uint32_t level;   // kOverflowLevel: the level is in bigLevels_
    };
    static constexpr std::uint32_t kOverflowLevel = 0xffffffffu;
    static constexpr std::size_t kRecordChunk = 1 << 16;
    static constexpr std::size_t kArenaChunk = 1 << 20;
    static constexpr std::size_t kBlockCapacity = 512;
    static constexpr std::uint32_t kFill = kBlockCapacity / 4 * 3;  // a block's size when the order is built
    struct Key {
        std::int64_t best;
        std::uint64_t seq;
        Id id;  // last tie-break, so that two players never compare equal even in a damaged file
    };
    struct Block {
        std::unique_ptr<Id[]> ids;
        std::uint32_t size = 0;
    };

    Record& record(Id id) { return records_[id / kRecordChunk][id % kRecordChunk]; }
    const Record& record(Id id) const { return records_[id / kRecordChunk][id % kRecordChunk]; }
    Key keyOf(Id id) const {
        const Record& r = record(id);
        return Key{r.best, r.seq, id};
    }
    static bool before(const Key& a, const Key& b) {
        if (a.best != b.best) return a.best > b.best;
        if (a.seq != b.seq) return a.seq < b.seq;
        return a.id < b.id;
    }
    std::string_view deviceOf(Id id) const;
    std::int64_t levelOf(Id id) const;
    void setLevel(Id id, std::int64_t level);
    std::size_t hashOf(std::string_view device) const;
    std::optional<Id> lookup(std::string_view device) const;
    Id newPlayer(std::string_view device, const PlayerRecord& record);
    Id appendPlayer(std::string_view device, const PlayerRecord& record);
    void placeInTable(std::size_t hash, Id id);
    void growTable();
    void finishAdds();
    void buildOrder(std::vector<std::vector<Key>>& runs);
    bool checkOrder(std::vector<bool>& amended, std::size_t inOrder);
    void startOrder();
    void pushOrdered(const Key& key);
    void finishOrder();

    // The order: blocks of ids sorted by Key, a block's first key for finding it, and a Fenwick tree
    // over the block sizes for the number of players before a block.
    std::size_t blockFor(const Key& key) const;
    std::uint32_t placeInBlock(const Block& block, const Key& key) const;
    void insertOrdered(Id id);
    void eraseOrdered(Id id);
    void rebuildCounts();
    void addCount(std::size_t block, std::int64_t delta);
    std::size_t countBefore(std::size_t block) const;
    // Block and place of the player with this key (which must be in the order).
    std::pair<std::size_t, std::uint32_t> locate(const Key& key) const;
    BoardEntry entryAt(std::int64_t rank, Id id) const;

    std::vector<std::unique_ptr<Record[]>> records_;
    std::vector<std::unique_ptr<char[]>> arena_;
    std::size_t arenaUsed_ = 0;  // bytes of the last chunk in use
    std::unordered_map<Id, std::int64_t> bigLevels_;
    std::vector<Id> table_;  // open addressing, kEmpty for a free slot
    static constexpr Id kEmpty = 0xffffffffu;
    std::size_t seed_;
    std::size_t count_ = 0;    // players in the index
    std::size_t ordered_ = 0;  // players in the order (the rest wait for buildOrder)

    struct Filler;
    std::unique_ptr<Filler> filler_;
    std::size_t fillRun_;

    std::vector<Block> blocks_;
    std::vector<Key> firstKeys_;
    std::vector<std::uint64_t> counts_;  // Fenwick tree, 1-based

    // Changes with every put, so a stamp of (source, version) names one state of the board.
    std::uint64_t source_ = newTopSource();
    std::uint64_t version_ = 0;
};

}  // namespace velmora::server

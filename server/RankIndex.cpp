/*
 * Keeps the board's players in memory and tells who stands at which rank. A player is an integer
 * id given in order of arrival, with a record, device text in an arena and a slot in a hash table
 * from text to id. The rank order is a list of blocks of ids, with each block's first key and a
 * tree of block sizes beside it. beginFill, add, amend and endFill, in that sequence, build it in
 * bulk; put then keeps it one player at a time. Ids below ordered_ are ranked, later ones only
 * findable.
 */
#include "RankIndex.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

namespace velmora::server {

// Only a strictly higher score takes nextSeq: with a best of 500 at sequence 7, another 500 keeps
// 7, while 501 stores nextSeq. Level and latest score follow the post either way. usedSeq, which
// may be null, tells the caller whether the number was spent.
PlayerRecord applyPost(const PlayerRecord* current, const ScorePost& post, std::uint64_t nextSeq, bool* usedSeq) {
    PlayerRecord next;
    bool better = current == nullptr || post.score > current->best;
    if (better) {
        next.best = post.score;
        next.bestSeq = nextSeq;
    } else {
        next.best = current->best;
        next.bestSeq = current->bestSeq;
    }
    next.level = post.level;
    next.latest = post.score;
    if (usedSeq) *usedSeq = better;
    return next;
}

// Hands (hash, id) pairs from the thread that adds players to the one that fills the table.
struct RankIndex::Filler {
    // Hash and key travel by value because the filling thread must not read the records or the
    // arena, which the adding thread is still extending.
    struct Added {
        std::size_t hash;
        Key key;
    };
    using Batch = std::vector<Added>;
    // The lock is taken once per 16384 players instead of once per player.
    static constexpr std::size_t kBatch = 1 << 14;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Batch> batches;
    std::deque<Batch> deferred;  // past what the table holds without growing: placed at the end
    bool done = false;
    bool inOrder = false;       // the players come in the rank order: no runs to sort
    bool joined = false;        // every add is placed in the table (see finishAdds)
    std::size_t added = 0;      // players added in order before the first amend
    std::vector<bool> amended;  // of those, the ones amend changed
    Batch current;
    std::vector<std::vector<Key>> runs;  // sorted by the rank order, the last one still filling
    std::thread thread;

    void sortLastRun() {
        std::sort(runs.back().begin(), runs.back().end(), [](const Key& a, const Key& b) { return before(a, b); });
    }
};

// The table size must stay a power of two, since slots are found with a mask of size - 1. A run
// length of 0 would never equal the size of a run that holds a key, so it is raised to 1.
RankIndex::RankIndex(std::size_t fillRun)
    : table_(1024, kEmpty), seed_(std::random_device{}()), fillRun_(std::max<std::size_t>(fillRun, 1)) {}

RankIndex::~RankIndex() { clear(); }

// A fill still running is ended first, because its thread writes to table_; it works through the
// batches already queued before it stops. Raising version_ makes the stamps given out by board
// stale.
void RankIndex::clear() {
    if (filler_ && filler_->thread.joinable()) {
        {
            std::lock_guard lock(filler_->mutex);
            filler_->done = true;
        }
        filler_->ready.notify_one();
        filler_->thread.join();
    }
    filler_.reset();
    records_.clear();
    arena_.clear();
    arenaUsed_ = 0;
    bigLevels_.clear();
    table_.assign(1024, kEmpty);
    count_ = 0;
    ordered_ = 0;
    blocks_.clear();
    firstKeys_.clear();
    counts_.clear();
    ++version_;
}

// Starts the thread that places players in the table and, unless they come in rank order, collects
// their keys in sorted runs. A table sized beforehand lets it do more: with 1024 slots the room is
// 768, so a full batch of 16384 is deferred.
void RankIndex::beginFill(bool inOrder) {
    filler_ = std::make_unique<Filler>();
    filler_->inOrder = inOrder;
    filler_->current.reserve(Filler::kBatch);
    filler_->thread = std::thread([this] {
        Filler& f = *filler_;
        std::size_t placed = 0;
        // The table cannot grow here (that reads the players being added), so whatever does not fit
        // in three quarters of it waits for endFill.
        const std::size_t room = table_.size() / 4 * 3;
        std::unique_lock lock(f.mutex);
        for (;;) {
            f.ready.wait(lock, [&] { return f.done || !f.batches.empty(); });
            // Reached with no batch only when done is set, so batches queued before the end are
            // still handled.
            if (f.batches.empty()) break;
            Filler::Batch batch = std::move(f.batches.front());
            f.batches.pop_front();
            lock.unlock();
            // Keys in runs, each sorted once full, so that the end of the fill only merges them.
            for (const auto& added : batch) {
                if (f.inOrder) break;
                if (f.runs.empty() || f.runs.back().size() == fillRun_) {
                    if (!f.runs.empty()) f.sortLastRun();
                    f.runs.emplace_back();
                    f.runs.back().reserve(fillRun_);
                }
                f.runs.back().push_back(added.key);
            }
            if (placed + batch.size() > room) {
                lock.lock();
                f.deferred.push_back(std::move(batch));
                continue;
            }
            // Each slot is a cache miss in a table of tens of megabytes: ask for a few slots ahead, so
            // the misses overlap instead of coming one after another.
            const std::size_t mask = table_.size() - 1;
            constexpr std::size_t ahead = 16;
            for (std::size_t i = 0; i < batch.size(); ++i) {
                if (i + ahead < batch.size()) __builtin_prefetch(&table_[batch[i + ahead].hash & mask], 1);
                placeInTable(batch[i].hash, batch[i].key.id);
            }
            placed += batch.size();
            lock.lock();
        }
        lock.unlock();
        if (!f.runs.empty()) f.sortLastRun();
    });
}

// Needs beginFill first. Each device may be added once, as no lookup is made and a repeat would
// get a second id. The calls must come before the first amend, which ends the thread that takes
// the batches.
void RankIndex::add(std::string_view deviceId, const PlayerRecord& rec) {
    Filler& f = *filler_;
    Id id = appendPlayer(deviceId, rec);
    f.current.push_back({hashOf(deviceId), Key{rec.best, rec.bestSeq, id}});
    if (f.current.size() < Filler::kBatch) return;
    {
        std::lock_guard lock(f.mutex);
        f.batches.push_back(std::move(f.current));
    }
    f.ready.notify_one();
    f.current = {};
    f.current.reserve(Filler::kBatch);
}

// Every player added so far is findable once this returns.
void RankIndex::finishAdds() {
    Filler& f = *filler_;
    if (f.joined) return;
    {
        std::lock_guard lock(f.mutex);
        f.batches.push_back(std::move(f.current));
        f.done = true;
    }
    f.ready.notify_one();
    f.thread.join();
    if (!f.deferred.empty()) {
        // Growing the table reads records and device texts, so it has to wait for the join. It
        // moves the ids already placed; the deferred ones are not in the table yet and follow
        // after.
        reserve(count_);
        for (auto& batch : f.deferred)
            for (const auto& added : batch) placeInTable(added.hash, added.key.id);
        f.deferred.clear();
    }
    f.joined = true;
    f.added = count_;
}

// Changes or adds a player after the ordered ones. A fill out of order cannot take this, because
// its runs hold copies of the keys made by add, which would go stale. Players created here have
// ids from f.added up and need no flag; checkOrder sorts them anyway.
void RankIndex::amend(std::string_view deviceId, const PlayerRecord& rec) {
    Filler& f = *filler_;
    if (!f.inOrder) throw StoreError("only a fill in order takes amendments");
    finishAdds();
    if (f.amended.size() != f.added) f.amended.assign(f.added, false);
    if (auto found = lookup(deviceId)) {
        Record& r = record(*found);
        r.best = rec.best;
        r.seq = rec.bestSeq;
        setLevel(*found, rec.level);
        if (*found < f.added) f.amended[*found] = true;
        return;
    }
    newPlayer(deviceId, rec);
}

// False means that players announced as in order were not; the index is then empty and has to be
// filled again. Flags and runs are moved out before filler_, which owns them, is released.
bool RankIndex::endFill() {
    finishAdds();
    Filler& f = *filler_;
    if (f.inOrder) {
        auto amended = std::move(f.amended);
        const std::size_t added = f.added;
        filler_.reset();
        if (checkOrder(amended, added)) return true;
        clear();
        return false;
    }
    auto runs = std::move(f.runs);
    filler_.reset();
    buildOrder(runs);
    return true;
}

// For n = 1000 the 768 places of 1024 slots are too few, so the table gets 2048 with 1536 places.
// The table stores just ids, hence each is hashed again from its text. It never shrinks here.
void RankIndex::reserve(std::size_t n) {
    // The table at most three quarters full, so probes stay short.
    std::size_t want = 1024;
    while (want / 4 * 3 < n) want *= 2;
    if (want <= table_.size()) return;
    std::vector<Id> old(want, kEmpty);
    old.swap(table_);
    for (Id id : old) {
        if (id == kEmpty) continue;
        std::size_t slot = hashOf(deviceOf(id)) & (table_.size() - 1);
        while (table_[slot] != kEmpty) slot = (slot + 1) & (table_.size() - 1);
        table_[slot] = id;
    }
}

void RankIndex::growTable() {
    if ((count_ + 1) <= table_.size() / 4 * 3) return;
    reserve(table_.size());  // the next power of two that keeps the load under three quarters
}

// Keyed by a seed of this process, so that identifiers chosen to collide cannot be prepared ahead.
std::size_t RankIndex::hashOf(std::string_view device) const {
    return std::_Hash_bytes(device.data(), device.size(), seed_);
}

// The offset gives the chunk by division and the place in it by remainder. The two length bytes
// may be unaligned, hence memcpy. The view points into the arena and is good until clear, since
// chunks do not move when more are added.
std::string_view RankIndex::deviceOf(Id id) const {
    std::uint32_t at = record(id).device;
    const char* p = arena_[at / kArenaChunk].get() + at % kArenaChunk;
    std::uint16_t length;
    std::memcpy(&length, p, sizeof length);
    return {p + sizeof length, length};
}

std::int64_t RankIndex::levelOf(Id id) const {
    std::uint32_t level = record(id).level;
    return level == kOverflowLevel ? bigLevels_.at(id) : level;
}

// Levels that fit are kept in the record; negative ones and those from kOverflowLevel up go to
// bigLevels_, with kOverflowLevel as the mark. The old mark is tested before it is overwritten, so
// that a level that fits again leaves no entry behind.
void RankIndex::setLevel(Id id, std::int64_t level) {
    if (level >= 0 && level < kOverflowLevel) {
        if (record(id).level == kOverflowLevel) bigLevels_.erase(id);
        record(id).level = static_cast<std::uint32_t>(level);
    } else {
        record(id).level = kOverflowLevel;
        bigLevels_[id] = level;
    }
}

// Linear probing, ended by the first empty slot. The load limit of three quarters guarantees there
// is one; a full table would make the search for an unknown device endless.
std::optional<RankIndex::Id> RankIndex::lookup(std::string_view device) const {
    const std::size_t mask = table_.size() - 1;
    for (std::size_t slot = hashOf(device) & mask; table_[slot] != kEmpty; slot = (slot + 1) & mask) {
        if (deviceOf(table_[slot]) == device) return table_[slot];
    }
    return std::nullopt;
}

// growTable reckons with count_ + 1, so it runs before appendPlayer raises the count.
RankIndex::Id RankIndex::newPlayer(std::string_view device, const PlayerRecord& rec) {
    growTable();
    Id id = appendPlayer(device, rec);
    placeInTable(hashOf(device), id);
    return id;
}

void RankIndex::placeInTable(std::size_t hash, Id id) {
    const std::size_t mask = table_.size() - 1;
    std::size_t slot = hash & mask;
    while (table_[slot] != kEmpty) slot = (slot + 1) & mask;
    table_[slot] = id;
}

// The player's record and device text, not yet findable (see placeInTable).
RankIndex::Id RankIndex::appendPlayer(std::string_view device, const PlayerRecord& rec) {
    if (count_ >= kEmpty - 1) throw StoreError("the board holds as many players as it can");
    if (device.size() > 0xffff) throw StoreError("device identifier too long for the board");
    const Id id = static_cast<Id>(count_);
    const std::size_t need = sizeof(std::uint16_t) + device.size();
    // A text that does not fit in the rest of a chunk starts a new one, so deviceOf can return one
    // contiguous view. Offsets are 32 bits wide, which limits the arena to 4 GiB.
    if (arena_.empty() || arenaUsed_ + need > kArenaChunk) {
        if (arena_.size() >= (std::size_t{1} << 32) / kArenaChunk)
            throw StoreError("device identifiers fill the board's memory");
        arena_.push_back(std::make_unique<char[]>(kArenaChunk));
        arenaUsed_ = 0;
    }
    const std::size_t at = (arena_.size() - 1) * kArenaChunk + arenaUsed_;
    char* p = arena_.back().get() + arenaUsed_;
    const auto length = static_cast<std::uint16_t>(device.size());
    std::memcpy(p, &length, sizeof length);
    std::memcpy(p + sizeof length, device.data(), device.size());
    arenaUsed_ += need;
    if (id % kRecordChunk == 0) records_.push_back(std::make_unique<Record[]>(kRecordChunk));
    record(id) = Record{rec.best, rec.bestSeq, static_cast<std::uint32_t>(at), 0};
    setLevel(id, rec.level);
    ++count_;
    return id;
}

void RankIndex::put(std::string_view deviceId, const PlayerRecord& rec) {
    ++version_;
    auto found = lookup(deviceId);
    if (!found) {
        // Read before newPlayer raises count_. Ranked ids must be an unbroken range from 0: if
        // earlier players are still unranked, the new one stays out of the order too.
        const bool allOrdered = ordered_ == count_;
        Id id = newPlayer(deviceId, rec);
        if (allOrdered) {
            insertOrdered(id);
            ++ordered_;
        }
        return;
    }
    Id id = *found;
    Record& r = record(id);
    if (r.best != rec.best || r.seq != rec.bestSeq) {
        const bool inOrder = id < ordered_;
        // eraseOrdered finds the player by the key in its record, so it must run before the record
        // changes, and insertOrdered after. A post that changes just the level skips both.
        if (inOrder) eraseOrdered(id);
        r.best = rec.best;
        r.seq = rec.bestSeq;
        if (inOrder) insertOrdered(id);
    }
    setLevel(id, rec.level);
}

std::optional<PlayerRecord> RankIndex::find(std::string_view deviceId) const {
    auto id = lookup(deviceId);
    if (!id) return std::nullopt;
    const Record& r = record(*id);
    // The index keeps no latest score, so that field comes back as 0.
    return PlayerRecord{r.best, r.seq, levelOf(*id), 0};
}

// The last block whose first key is not after `key` (the first block when every one is).
std::size_t RankIndex::blockFor(const Key& key) const {
    auto it = std::upper_bound(firstKeys_.begin(), firstKeys_.end(), key,
                               [](const Key& a, const Key& b) { return before(a, b); });
    return it == firstKeys_.begin() ? 0 : static_cast<std::size_t>(it - firstKeys_.begin()) - 1;
}

std::uint32_t RankIndex::placeInBlock(const Block& block, const Key& key) const {
    const Id* begin = block.ids.get();
    const Id* at =
        std::lower_bound(begin, begin + block.size, key, [&](Id id, const Key& k) { return before(keyOf(id), k); });
    return static_cast<std::uint32_t>(at - begin);
}

std::pair<std::size_t, std::uint32_t> RankIndex::locate(const Key& key) const {
    std::size_t b = blockFor(key);
    return {b, placeInBlock(blocks_[b], key)};
}

// Builds a Fenwick tree over the block sizes in one pass; slot 0 is unused, and i & (~i + 1) is
// the lowest set bit of i. Sizes 3, 5, 2, 4 give slots 1 to 4 the values 3, 8, 2, 14, each slot
// passing its sum on to its parent.
void RankIndex::rebuildCounts() {
    const std::size_t n = blocks_.size();
    counts_.assign(n + 1, 0);
    for (std::size_t i = 1; i <= n; ++i) {
        counts_[i] += blocks_[i - 1].size;
        std::size_t parent = i + (i & (~i + 1));
        if (parent <= n) counts_[parent] += counts_[i];
    }
}

// Climbs by the lowest set bit through the slots that cover the block: with four blocks, block 2
// touches slots 3 and 4.
void RankIndex::addCount(std::size_t block, std::int64_t delta) {
    for (std::size_t i = block + 1; i < counts_.size(); i += i & (~i + 1))
        counts_[i] = static_cast<std::uint64_t>(static_cast<std::int64_t>(counts_[i]) + delta);
}

// Players in the blocks ahead of this one. For block 3 in the example of rebuildCounts it adds
// slots 3 and 2: 2 + 8 = 10, which is 3 + 5 + 2.
std::size_t RankIndex::countBefore(std::size_t block) const {
    std::uint64_t sum = 0;
    for (std::size_t i = block; i > 0; i -= i & (~i + 1)) sum += counts_[i];
    return static_cast<std::size_t>(sum);
}

// The record must already hold the new key. The shift below needs a free slot, so no block may be
// full between calls: a block that fills up is split here, and eraseOrdered refuses a merge that
// would fill one.
void RankIndex::insertOrdered(Id id) {
    const Key key = keyOf(id);
    const bool first = blocks_.empty();
    if (first) {
        blocks_.push_back(Block{std::make_unique<Id[]>(kBlockCapacity), 0});
        firstKeys_.push_back(key);
    }
    std::size_t b = blockFor(key);
    Block& block = blocks_[b];
    std::uint32_t place = placeInBlock(block, key);
    std::memmove(block.ids.get() + place + 1, block.ids.get() + place, (block.size - place) * sizeof(Id));
    block.ids[place] = id;
    ++block.size;
    if (place == 0) firstKeys_[b] = key;
    if (block.size < kBlockCapacity) {
        // The tree has no slot yet for a block just created, so it is rebuilt; otherwise one path
        // is updated.
        if (first)
            rebuildCounts();
        else
            addCount(b, 1);
        return;
    }
    // A full block splits in two halves.
    Block upper{std::make_unique<Id[]>(kBlockCapacity), kBlockCapacity / 2};
    std::memcpy(upper.ids.get(), block.ids.get() + kBlockCapacity / 2, upper.size * sizeof(Id));
    block.size = kBlockCapacity / 2;
    // Taken before upper is moved from. The insert below can move the blocks, so the reference
    // block must not be used after it.
    const Key upperFirst = keyOf(upper.ids[0]);
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
    firstKeys_.insert(firstKeys_.begin() + static_cast<std::ptrdiff_t>(b) + 1, upperFirst);
    rebuildCounts();
}

void RankIndex::eraseOrdered(Id id) {
    auto [b, place] = locate(keyOf(id));
    Block& block = blocks_[b];
    // Reached when a key was changed without moving its id in the order; removing whatever stands
    // there would damage the ranks of others.
    if (place >= block.size || block.ids[place] != id) throw StoreError("rank index out of step with its players");
    std::memmove(block.ids.get() + place, block.ids.get() + place + 1, (block.size - place - 1) * sizeof(Id));
    --block.size;
    if (block.size > 0 && place == 0) firstKeys_[b] = keyOf(block.ids[0]);
    // A block that runs low is folded into a neighbour that has room, so blocks stay well filled
    // however the scores move.
    if (block.size >= kBlockCapacity / 8 || blocks_.size() == 1) {
        addCount(b, -1);
        return;
    }
    // The previous block is preferred, since appending to it leaves its first key as it was; only
    // the first block folds forward, which shifts the neighbour's ids and changes its first key.
    std::size_t into = b > 0 ? b - 1 : b + 1;
    Block& other = blocks_[into];
    if (other.size + block.size >= kBlockCapacity) {
        if (block.size > 0) {
            addCount(b, -1);
            return;
        }
    } else if (into < b) {
        std::memcpy(other.ids.get() + other.size, block.ids.get(), block.size * sizeof(Id));
        other.size += block.size;
    } else {
        std::memmove(other.ids.get() + block.size, other.ids.get(), other.size * sizeof(Id));
        std::memcpy(other.ids.get(), block.ids.get(), block.size * sizeof(Id));
        other.size += block.size;
        if (other.size > 0) firstKeys_[into] = keyOf(other.ids[0]);
    }
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
    firstKeys_.erase(firstKeys_.begin() + static_cast<std::ptrdiff_t>(b));
    rebuildCounts();
}

void RankIndex::startOrder() {
    ++version_;
    blocks_.clear();
    firstKeys_.clear();
    blocks_.reserve(count_ / kFill + 1);
    firstKeys_.reserve(count_ / kFill + 1);
}

// Keys must arrive in rank order, as nothing is compared here. Blocks are filled to kFill and not
// to capacity, which leaves room for later inserts before a split; kFill must therefore stay below
// kBlockCapacity.
void RankIndex::pushOrdered(const Key& next) {
    if (blocks_.empty() || blocks_.back().size == kFill) {
        blocks_.push_back(Block{std::make_unique<Id[]>(kBlockCapacity), 0});
        firstKeys_.push_back(next);
    }
    Block& block = blocks_.back();
    block.ids[block.size++] = next.id;
}

// Declares every player ranked, so each id below count_ must have been pushed by now.
void RankIndex::finishOrder() {
    ordered_ = count_;
    rebuildCounts();
}

// The players added in order (ids below `inOrder`) that no amendment moved must already be in the
// rank order; the amended and the new ones are sorted and merged in among them.
bool RankIndex::checkOrder(std::vector<bool>& amended, std::size_t inOrder) {
    std::vector<Key> moved;
    for (std::size_t id = 0; id < amended.size(); ++id)
        if (amended[id]) moved.push_back(keyOf(static_cast<Id>(id)));
    for (std::size_t id = inOrder; id < count_; ++id) moved.push_back(keyOf(static_cast<Id>(id)));
    std::sort(moved.begin(), moved.end(), [](const Key& a, const Key& b) { return before(a, b); });
    startOrder();
    auto next = moved.begin();
    std::optional<Key> last;
    for (std::size_t id = 0; id < inOrder; ++id) {
        if (id < amended.size() && amended[id]) continue;
        const Key key = keyOf(static_cast<Id>(id));
        // Compares just the players no amendment touched: with ids 0, 1, 2 and 1 amended, 2 is
        // checked against 0, and 1 is woven in where its new key falls. Equal keys fail too. The
        // blocks are left half built, which is why endFill clears them.
        if (last && !before(*last, key)) return false;
        last = key;
        for (; next != moved.end() && before(*next, key); ++next) pushOrdered(*next);
        pushOrdered(key);
    }
    for (; next != moved.end(); ++next) pushOrdered(*next);
    finishOrder();
    return true;
}

// The order from sorted runs of every player's key, merged straight into the blocks.
void RankIndex::buildOrder(std::vector<std::vector<Key>>& runs) {
    startOrder();
    // A heap of the runs by their next key: the run whose key comes first on top.
    std::vector<std::pair<const Key*, const Key*>> heads;
    for (auto& run : runs)
        if (!run.empty()) heads.emplace_back(run.data(), run.data() + run.size());
    // The standard heap keeps its greatest element on top, so the comparison is reversed to bring
    // the earliest key there.
    auto later = [](const std::pair<const Key*, const Key*>& a, const std::pair<const Key*, const Key*>& b) {
        return before(*b.first, *a.first);
    };
    std::make_heap(heads.begin(), heads.end(), later);
    while (!heads.empty()) {
        std::pop_heap(heads.begin(), heads.end(), later);
        // pop_heap has moved the run with the earliest key to the back, where its pointer can be
        // advanced before the run is pushed in again or, once used up, dropped.
        auto& head = heads.back();
        pushOrdered(*head.first++);
        if (head.first == head.second)
            heads.pop_back();
        else
            std::push_heap(heads.begin(), heads.end(), later);
    }
    finishOrder();
}

BoardEntry RankIndex::entryAt(std::int64_t rank, Id id) const {
    const Record& r = record(id);
    return BoardEntry{rank, std::string(deviceOf(id)), r.best, levelOf(id)};
}

// Empty both for an unknown device and for one not ranked yet. With blocks of 3 and 5 players,
// place 2 in the second block gives 3 + 2 + 1 = rank 6.
std::optional<std::int64_t> RankIndex::rankOf(std::string_view deviceId) const {
    auto id = lookup(deviceId);
    if (!id || *id >= ordered_) return std::nullopt;
    auto [b, place] = locate(keyOf(*id));
    return static_cast<std::int64_t>(countBefore(b) + place) + 1;
}

BoardView RankIndex::board(std::string_view deviceId, std::size_t top, std::size_t around,
                           const TopStamp& known) const {
    BoardView view;
    view.players = static_cast<std::int64_t>(ordered_);
    view.topStamp = TopStamp{source_, version_, top};
    // A caller that already holds the top for the same source, version and length is spared a copy
    // of it.
    view.topOmitted = known == view.topStamp;
    if (!view.topOmitted) {
        view.top.reserve(std::min(top, ordered_));
        std::int64_t rank = 1;
        for (std::size_t b = 0; b < blocks_.size() && view.top.size() < top; ++b) {
            for (std::uint32_t i = 0; i < blocks_[b].size && view.top.size() < top; ++i)
                view.top.push_back(entryAt(rank++, blocks_[b].ids[i]));
        }
    }
    auto id = lookup(deviceId);
    if (!id || *id >= ordered_) return view;
    auto [b, p] = locate(keyOf(*id));
    const std::size_t place = countBefore(b) + p;
    view.playerRank = static_cast<std::int64_t>(place) + 1;
    // A player within the top is already listed there, so around stays empty.
    if (place < top) return view;
    // Back to the first neighbour shown, then forward past the last one.
    const std::size_t first = place - std::min(place, around);
    // Stepping back into the previous block relies on it holding at least one id; eraseOrdered
    // removes an emptied block whenever there are others.
    for (std::size_t back = place; back > first; --back) {
        if (p > 0) {
            --p;
        } else {
            --b;
            p = blocks_[b].size - 1;
        }
    }
    const std::size_t last = std::min(ordered_ - 1, place + around);
    view.around.reserve(last - first + 1);
    for (std::size_t r = first; r <= last; ++r) {
        view.around.push_back(entryAt(static_cast<std::int64_t>(r) + 1, blocks_[b].ids[p]));
        if (++p == blocks_[b].size) {
            ++b;
            p = 0;
        }
    }
    return view;
}

}  // namespace velmora::server

// A copy of the SQLite board's rank order in a file of its own beside the database (FILE-board), so
// that a start reads the players already in order instead of reading the whole table and sorting
// it. The copy names the last batch of the board's journal it holds (number and nonce) and carries
// a checksum; the store uses it only when the journal still holds that batch (see SqliteStore::load).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "RankIndex.h"

namespace velmora::server {

// A committed batch of posts in the journal: its number and the nonce of the store that wrote it.
struct BoardMark {
    std::uint64_t batch = 0;
    std::uint64_t nonce = 0;
};

struct SnapshotHead {
    BoardMark mark;
    std::uint64_t players = 0;
    std::uint64_t maxSeq = 0;  // the highest order number on the board
};

// One player as the snapshot and the journal hold it: the device's length and text, best, order
// number and level (in this machine's byte order; the snapshot's head says which).
void appendPlayerBytes(std::string& out, std::string_view deviceId, const PlayerRecord& record);
// Reads one player from [at, end) and moves `at` past it; false when what is left is not one.
bool readPlayerBytes(const char*& at, const char* end, std::string_view& deviceId, PlayerRecord& record);

// Writes every player of `index` in the rank order to `path` (through `path`.tmp, synced, renamed
// over it, the folder synced). Throws StoreError.
void writeBoardSnapshot(const std::string& path, const RankIndex& index, BoardMark mark);

// The snapshot's head (the rest is checked by fillFromSnapshot); nothing, with `why` set, when the
// file is of another format or size, and with `why` empty when there is none.
std::optional<SnapshotHead> readSnapshotHead(const std::string& path, std::string& why);
// Checks the whole file against its checksum, then adds its players in order to an index begun with
// beginFill(true). False, with `why`, when the file is not sound (the index may be partly filled).
bool fillFromSnapshot(const std::string& path, RankIndex& index, std::string& why);

}  // namespace velmora::server

#include "RankIndex.h"

#include <algorithm>

namespace velmora::server {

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

void RankIndex::put(std::string_view deviceId, const PlayerRecord& record) {
  auto it = players_.find(deviceId);
  if (it == players_.end()) {
    it = players_.emplace(deviceId, record).first;
    order_.insert({Key{record.best, record.bestSeq}, &*it});
    return;
  }
  if (it->second.best != record.best || it->second.bestSeq != record.bestSeq) {
    order_.erase(Key{it->second.best, it->second.bestSeq});
    order_.insert({Key{record.best, record.bestSeq}, &*it});
  }
  it->second = record;
}

const PlayerRecord* RankIndex::find(std::string_view deviceId) const {
  auto it = players_.find(deviceId);
  return it == players_.end() ? nullptr : &it->second;
}

std::optional<std::int64_t> RankIndex::rankOf(std::string_view deviceId) const {
  const PlayerRecord* record = find(deviceId);
  if (!record) return std::nullopt;
  return static_cast<std::int64_t>(order_.order_of_key(Key{record->best, record->bestSeq})) + 1;
}

BoardEntry RankIndex::entryAt(std::int64_t rank, Order::const_iterator it) const {
  const auto& [id, record] = *it->second;
  return BoardEntry{rank, id, record.best, record.level};
}

BoardView RankIndex::board(std::string_view deviceId, std::size_t top, std::size_t around) const {
  BoardView view;
  view.players = static_cast<std::int64_t>(players_.size());
  view.top.reserve(std::min(top, players_.size()));
  std::int64_t rank = 1;
  for (auto it = order_.begin(); it != order_.end() && view.top.size() < top; ++it, ++rank) {
    view.top.push_back(entryAt(rank, it));
  }
  view.playerRank = rankOf(deviceId);
  if (view.playerRank && *view.playerRank > static_cast<std::int64_t>(top)) {
    std::int64_t first = std::max<std::int64_t>(1, *view.playerRank - static_cast<std::int64_t>(around));
    std::int64_t last = std::min<std::int64_t>(view.players, *view.playerRank + static_cast<std::int64_t>(around));
    auto it = order_.find_by_order(static_cast<std::size_t>(first - 1));
    for (std::int64_t r = first; r <= last && it != order_.end(); ++r, ++it) view.around.push_back(entryAt(r, it));
  }
  return view;
}

}  // namespace velmora::server

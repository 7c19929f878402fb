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
  ++version_;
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

std::pair<std::size_t, RankIndex::Order::const_iterator> RankIndex::locate(const PlayerRecord& record) const {
  // Down from the root, adding the sizes of the subtrees passed on the left; the node found is
  // where the neighbours start, so a page needs no second descent (find_by_order).
  const Key key{record.best, record.bestSeq};
  std::size_t before = 0;
  for (auto node = order_.node_begin(); node != order_.node_end();) {
    auto left = node.get_l_child();
    auto right = node.get_r_child();
    // Both children are fetched at once: the left one is read for its size whichever way the
    // descent goes, and on a large board each is a cache miss.
    if (right != order_.node_end()) __builtin_prefetch(&**right);
    const Key& here = (**node).first;
    if (key < here) {
      node = left;
      continue;
    }
    std::size_t leftSize = left == order_.node_end() ? 0 : left.get_metadata();
    if (here < key) {
      before += leftSize + 1;
      node = right;
    } else {
      return {before + leftSize, *node};
    }
  }
  return {before, order_.end()};
}

std::optional<std::int64_t> RankIndex::rankOf(std::string_view deviceId) const {
  const PlayerRecord* record = find(deviceId);
  if (!record) return std::nullopt;
  return static_cast<std::int64_t>(locate(*record).first) + 1;
}

BoardEntry RankIndex::entryAt(std::int64_t rank, Order::const_iterator it) const {
  const auto& [id, record] = *it->second;
  return BoardEntry{rank, id, record.best, record.level};
}

BoardView RankIndex::board(std::string_view deviceId, std::size_t top, std::size_t around,
                           const TopStamp& known) const {
  BoardView view;
  view.players = static_cast<std::int64_t>(players_.size());
  view.topStamp = TopStamp{source_, version_, top};
  view.topOmitted = known == view.topStamp;
  if (!view.topOmitted) {
    view.top.reserve(std::min(top, players_.size()));
    std::int64_t rank = 1;
    for (auto it = order_.begin(); it != order_.end() && view.top.size() < top; ++it, ++rank) {
      view.top.push_back(entryAt(rank, it));
    }
  }
  const PlayerRecord* record = find(deviceId);
  if (!record) return view;
  auto [place, it] = locate(*record);
  if (it == order_.end()) return view;
  view.playerRank = static_cast<std::int64_t>(place) + 1;
  if (place >= top) {
    // Back to the first neighbour shown, then forward past the last one.
    std::size_t first = place - std::min(place, around);
    for (std::size_t back = place; back > first; --back) --it;
    std::size_t last = std::min(players_.size() - 1, place + around);
    view.around.reserve(last - first + 1);
    // The neighbours' entries lie anywhere in memory: ask for all of them before reading one.
    auto at = it;
    for (std::size_t r = first; r <= last && at != order_.end(); ++r, ++at) __builtin_prefetch(at->second);
    for (std::size_t r = first; r <= last && it != order_.end(); ++r, ++it)
      view.around.push_back(entryAt(static_cast<std::int64_t>(r) + 1, it));
  }
  return view;
}

}  // namespace velmora::server

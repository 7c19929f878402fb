// Players in memory, ordered by best score (ties: who reached it first), with O(log n) rank lookup.
#pragma once

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Store.h"

namespace velmora::server {

class RankIndex {
 public:
  void put(std::string_view deviceId, const PlayerRecord& record);
  const PlayerRecord* find(std::string_view deviceId) const;
  std::optional<std::int64_t> rankOf(std::string_view deviceId) const;  // 1-based
  // `known`: when it stamps the current top list, the view leaves `top` out (see Store::boardFor).
  BoardView board(std::string_view deviceId, std::size_t top, std::size_t around, const TopStamp& known = {}) const;
  std::size_t size() const { return players_.size(); }
  void reserve(std::size_t n) { players_.reserve(n); }

 private:
  struct Key {
    std::int64_t best;
    std::uint64_t seq;
    bool operator<(const Key& o) const { return best != o.best ? best > o.best : seq < o.seq; }
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Players = std::unordered_map<std::string, PlayerRecord, Hash, std::equal_to<>>;
  // The tree points at the map's entries (their addresses are stable), so a page's rows need no
  // lookup by identifier.
  using Order = __gnu_pbds::tree<Key, const Players::value_type*, std::less<Key>, __gnu_pbds::rb_tree_tag,
                                 __gnu_pbds::tree_order_statistics_node_update>;

  BoardEntry entryAt(std::int64_t rank, Order::const_iterator it) const;
  // The player's place (0-based) and node in one descent of the tree; end() when absent.
  std::pair<std::size_t, Order::const_iterator> locate(const PlayerRecord& record) const;

  Players players_;
  Order order_;
  // Changes with every put, so a stamp of (source, version) names one state of the board.
  std::uint64_t source_ = newTopSource();
  std::uint64_t version_ = 0;
};

}  // namespace velmora::server

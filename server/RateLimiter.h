// Per-address token bucket for score posts: `rate` posts per second with a burst of the same size.
#pragma once

#include <array>
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace velmora::server {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RateLimiter(double ratePerSecond);  // 0 or less: no limit
  bool allow(const std::string& address, Clock::time_point now = Clock::now());
  bool enabled() const { return rate_ > 0; }

 private:
  struct Bucket {
    double tokens;
    Clock::time_point last;
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, Bucket> buckets;
  };
  void prune(Shard& shard, Clock::time_point now);

  double rate_;
  double burst_;
  static constexpr std::size_t shardCount = 16;
  static constexpr std::size_t maxPerShard = 65536;
  std::array<Shard, shardCount> shards_;
};

}  // namespace velmora::server

#include "RateLimiter.h"

#include <algorithm>
#include <functional>

namespace velmora::server {

RateLimiter::RateLimiter(double ratePerSecond) : rate_(ratePerSecond), burst_(std::max(1.0, ratePerSecond)) {}

void RateLimiter::prune(Shard& shard, Clock::time_point now) {
  // A bucket that has refilled completely carries no information: forget it.
  std::erase_if(shard.buckets, [&](const auto& item) {
    double idle = std::chrono::duration<double>(now - item.second.last).count();
    return item.second.tokens + idle * rate_ >= burst_;
  });
}

bool RateLimiter::allow(const std::string& address, Clock::time_point now) {
  if (rate_ <= 0) return true;
  Shard& shard = shards_[std::hash<std::string>{}(address) % shardCount];
  std::lock_guard lock(shard.mutex);
  auto it = shard.buckets.find(address);
  if (it == shard.buckets.end()) {
    if (shard.buckets.size() >= maxPerShard) {
      prune(shard, now);
      // Still full: too many distinct addresses to track; let the post through rather than block everyone.
      if (shard.buckets.size() >= maxPerShard) return true;
    }
    shard.buckets.emplace(address, Bucket{burst_ - 1, now});
    return true;
  }
  Bucket& b = it->second;
  double elapsed = std::chrono::duration<double>(now - b.last).count();
  b.tokens = std::min(burst_, b.tokens + std::max(0.0, elapsed) * rate_);
  b.last = now;
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

}  // namespace velmora::server

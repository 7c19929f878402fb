/*
 * Turns a client address into a text key and decides whether a post may pass by drawing a token
 * from a device bucket, then from a group bucket. Each bucket refills lazily: its tokens are
 * worked out from the time since its last use, so no timer runs. Keys are hashed onto shards with
 * their own mutex, so calls for keys in different shards do not wait for each other.
 */
#include "RateLimiter.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace velmora::server {

std::string addressGroup(const boost::asio::ip::address& address) {
    char text[64];
    auto v4group = [&](const boost::asio::ip::address_v4::bytes_type& b) {
        std::snprintf(text, sizeof text, "%u.%u.%u.0/24", b[0], b[1], b[2]);
        return std::string(text);
    };
    if (address.is_v4()) return v4group(address.to_v4().to_bytes());
    auto v6 = address.to_v6();
    // Mapped addresses all begin with 64 zero bits, so without this step every such IPv4 client
    // would fall into one /64 group.
    if (v6.is_v4_mapped()) return v4group(boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_bytes());
    auto b = v6.to_bytes();
    std::snprintf(text, sizeof text, "%02x%02x:%02x%02x:%02x%02x:%02x%02x::/64", b[0], b[1], b[2], b[3], b[4], b[5],
                  b[6], b[7]);
    return text;
}

// A burst below 1 could never hold a whole token and would refuse everything; a rate of 0.05 with
// burst 0.5 gets burst 1.
TokenBuckets::TokenBuckets(double rate, double burst) : rate_(rate), burst_(std::max(1.0, burst)) {}

void TokenBuckets::prune(Shard& shard, Clock::time_point now) {
    // A bucket that has refilled completely carries no information: forget it.
    std::erase_if(shard.buckets, [&](const auto& item) {
        double idle = std::chrono::duration<double>(now - item.second.last).count();
        return item.second.tokens + idle * rate_ >= burst_;
    });
}

bool TokenBuckets::take(std::string_view key, Clock::time_point now) {
    if (rate_ <= 0) return true;
    Shard& shard = shards_[std::hash<std::string_view>{}(key) % shardCount];
    std::lock_guard lock(shard.mutex);
    auto it = shard.buckets.find(std::string(key));
    if (it == shard.buckets.end()) {
        if (shard.buckets.size() >= maxPerShard) {
            prune(shard, now);
            // Still full: every key here is spending; a new one waits until some have refilled.
            if (shard.buckets.size() >= maxPerShard) return false;
        }
        // A new key starts with a full bucket and pays for this call at once.
        shard.buckets.emplace(std::string(key), Bucket{burst_ - 1, now});
        return true;
    }
    Bucket& b = it->second;
    double elapsed = std::chrono::duration<double>(now - b.last).count();
    b.tokens = std::min(burst_, b.tokens + std::max(0.0, elapsed) * rate_);
    // Moves on even when the call is refused, as the partial refill is already in `tokens`: at
    // rate 1, 0.4 tokens become 0.9 after half a second (refused), then 1.0 a tenth later.
    b.last = now;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

RateLimiter::RateLimiter(double groupRate, double deviceRate)
    : groups_(groupRate, groupRate * 10), devices_(deviceRate, 5) {}

bool RateLimiter::allow(std::string_view group, std::string_view device, Clock::time_point now) {
    // The device first, so a device over its own limit spends nothing of its group's budget.
    if (!devices_.take(device, now)) return false;
    // A refusal here does not give back the device's token.
    return groups_.take(group, now);
}

}  // namespace velmora::server

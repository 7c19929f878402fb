// Token buckets for score posts, per client address group and per device, and the grouping of
// client addresses (IPv4 by /24, IPv6 by /64) that the per-address limits key on.
#pragma once

#include <array>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/ip/address.hpp>

namespace velmora::server {

// The group an address counts in: "a.b.c.0/24" for IPv4 (and IPv4-mapped IPv6), the first 64 bits
// and "/64" for IPv6. One subscriber holds a whole /64 and many hosts of one /24.
std::string addressGroup(const boost::asio::ip::address& address);

// `rate` tokens a second up to `burst`; keys are forgotten once their bucket is full again. When a
// shard holds `maxPerShard` keys that are all still refilling, a new key is refused (never let
// through unlimited).
class TokenBuckets {
public:
    using Clock = std::chrono::steady_clock;
    TokenBuckets(double rate, double burst);
    bool take(std::string_view key, Clock::time_point now);
    bool enabled() const { return rate_ > 0; }

    static constexpr std::size_t shardCount = 16;
    static constexpr std::size_t maxPerShard = 65536;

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
    std::array<Shard, shardCount> shards_;
};

// Score posts: `groupRate` a second from one address group, with a burst of ten seconds' worth (so
// many players behind one address each get their posts through), and `deviceRate` a second for one
// device with a burst of five. A post needs a token of both.
class RateLimiter {
public:
    using Clock = TokenBuckets::Clock;
    explicit RateLimiter(double groupRate, double deviceRate = 1);  // a rate of 0 or less: no limit of that kind
    bool allow(std::string_view group, std::string_view device, Clock::time_point now = Clock::now());

private:
    TokenBuckets groups_;
    TokenBuckets devices_;
};

}  // namespace velmora::server

// The rules' generator as raw bytes, for outside test batteries (dieharder -g 200 reads raw words
// from standard input): PcgSource with the game's seeding, each 64-bit output written whole, least
// significant byte first. The game keeps the top 53 bits of each output (unitFromBits); the mapping
// is checked on its own by `unitBinCounts`.
#include "tools/par/Par.h"

#include "platform/Random.h"

#include <array>
#include <cstdio>
#include <algorithm>

namespace vel::par {

uint64_t writeRawStream(uint64_t seed, uint64_t words, std::FILE* out) {
    PcgSource src(seed);
    constexpr size_t kBlock = 8192;
    std::array<unsigned char, kBlock * 8> buf;
    uint64_t written = 0;
    const bool endless = words == 0;
    while (endless || written < words) {
        const size_t n = endless ? kBlock : size_t(std::min<uint64_t>(kBlock, words - written));
        for (size_t i = 0; i < n; ++i) {
            uint64_t v = src.nextBits();
            for (int b = 0; b < 8; ++b) buf[i * 8 + size_t(b)] = static_cast<unsigned char>(v >> (8 * b));
        }
        if (std::fwrite(buf.data(), 8, n, out) != n) break;  // the reader closed the pipe: done
        written += n;
    }
    std::fflush(out);
    return written;
}

std::vector<uint64_t> unitBinCounts(uint64_t seed, uint64_t draws, unsigned bins) {
    std::vector<uint64_t> counts(bins, 0);
    PcgSource src(seed);
    for (uint64_t i = 0; i < draws; ++i) {
        const double r = src.next();
        ++counts[std::min(size_t(r * bins), size_t(bins) - 1)];
    }
    return counts;
}

}  // namespace vel::par

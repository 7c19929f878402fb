// The fairness run and the generator's outside stream: the chi-square law and its pooling, a
// deliberately biased generator failing the run that a sound one passes, the run playing the very
// spins of `simulate` whatever the threads, and the raw stream and unit mapping being the game's.
#include "tools/par/Par.h"

#include "machines/Machines.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace vel::par {
namespace {

TEST(ChiSquare, TailMatchesTheLawsTables) {
    struct Case {
        double x;
        int df;
        double p;
    };
    // clang-format off
    const Case cases[] = {
        {3.841458820694124, 1, 0.05}, {6.634896601021214, 1, 0.01}, {23.209251158954356, 10, 0.01},
        {9.342, 10, 0.5}, {0, 5, 1.0},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_NEAR(chiSquareTail(c.x, c.df), c.p, 1e-3 * c.p) << c.x << " " << c.df;
}

TEST(ChiSquare, PoolsSmallCellsAndFailsOnAnImpossibleOutcome) {
    // Two rare cells (5 expected each) that would dominate a plain sum pool into the smallest
    // large cell: 10 seen against 10 expected there leaves nothing to explain.
    ChiSquare pooled = chiSquare({1000, 980, 10, 0}, {1000, 980, 5, 5});
    EXPECT_EQ(pooled.cells, 2);
    EXPECT_EQ(pooled.df, 1);
    EXPECT_NEAR(pooled.statistic, 0.0, 1e-12);
    // A pool large enough stands as a cell of its own.
    ChiSquare own = chiSquare({500, 500, 12, 12}, {500, 500, 12, 12});
    EXPECT_EQ(own.cells, 3);
    // Something the exact chances rule out, seen once, fails outright.
    EXPECT_EQ(chiSquare({1000, 1000, 1}, {1000, 1000, 0}).p, 0.0);
    EXPECT_GT(chiSquare({1000, 1000, 0}, {1000, 1000, 0}).p, 0.99);
}

// A biased generator: values in [0.9, 0.9 + share) are moved into [lo, hi), one value per value,
// so the stream stays aligned with the spins and only the chances change.
class SkewedSource final : public RandomSource {
public:
    SkewedSource(uint64_t seed, uint64_t offset, double lo, double hi, double share)
        : src_(seed), lo_(lo), hi_(hi), share_(share) {
        src_.advance(offset);
    }
    double next() override {
        const double r = src_.next();
        if (r >= 0.9 && r < 0.9 + share_) return lo_ + (hi_ - lo_) * (r - 0.9) / share_;
        return r;
    }

private:
    PcgSource src_;
    double lo_, hi_, share_;
};

class SkewedFactory final : public RandomSourceFactory {
public:
    SkewedFactory(double lo, double hi, double share) : lo_(lo), hi_(hi), share_(share) {}
    std::unique_ptr<RandomSource> make(uint64_t seed, uint64_t offset) const override {
        return std::make_unique<SkewedSource>(seed, offset, lo_, hi_, share_);
    }

private:
    double lo_, hi_, share_;
};

class PlainFactory final : public RandomSourceFactory {
public:
    std::unique_ptr<RandomSource> make(uint64_t seed, uint64_t offset) const override {
        auto s = std::make_unique<PcgSource>(seed);
        s->advance(offset);
        return s;
    }
};

TEST(Fairness, BiasedGeneratorFailsWhereTheSoundOnePasses) {
    const MachineDefinition& m = *machineByName("one");  // R = 6: stop 3 is drawn for r in [5.5/12, 6.5/12)
    const Sheet exact = computeSheet(m);
    const SimOptions opt{1'000'000, 2, 11};
    // 0.2 % of all values moved onto stop 3's band: about 2 % more stop 3 on each reel.
    const FairnessReport skewed =
        fairnessReport(m, exact, fairnessCounts(m, opt, SkewedFactory(5.5 / 12, 6.5 / 12, 0.002)));
    const FairnessReport sound = fairnessReport(m, exact, fairnessCounts(m, opt, PlainFactory()));
    EXPECT_FALSE(fairnessPasses({skewed}, 1e-4));
    EXPECT_TRUE(fairnessPasses({sound}, 1e-4));
    ASSERT_EQ(skewed.tests.size(), 6u);
    for (int reel = 0; reel < 3; ++reel)
        EXPECT_LT(skewed.tests[size_t(reel)].p, 1e-8) << skewed.tests[size_t(reel)].name;
    EXPECT_NE(fairnessText(skewed).find("FAIL"), std::string::npos);
    EXPECT_NE(fairnessSummary({skewed}, 1e-4).find("verdict at 99.99 % over all 6 tests"), std::string::npos);
}

TEST(Fairness, PlaysTheSpinsOfSimulateWhateverTheThreads) {
    // Two ragged chunks: simulate's fast loop and the game's functions play the same spins.
    for (const MachineDefinition* m : allMachines()) {
        const uint64_t n = m->number == 3 ? 2 * kSimChunk + 777 : 300'001;
        const FairnessCounts one = fairnessCounts(*m, {n, 1, 42});
        const FairnessCounts many = fairnessCounts(*m, {n, 3, 42});
        EXPECT_EQ(one.triples, many.triples) << m->name;
        EXPECT_EQ(one.segments, many.segments) << m->name;
        const SimResult sim = simulate(*m, {n, 2, 42});
        const OutcomeTable t = outcomeTable(*m);
        uint64_t pay = 0, hits = 0, wheels = 0, prize = 0, spins = 0;
        for (size_t i = 0; i < one.triples.size(); ++i) {
            spins += one.triples[i];
            pay += uint64_t(t.cells[i].pay) * one.triples[i];
            hits += t.cells[i].pay > 0 ? one.triples[i] : 0;
        }
        for (size_t s = 0; s < 12; ++s) {
            wheels += one.segments[s];
            prize += uint64_t(m->wheelPrizes[s]) * one.segments[s];
        }
        EXPECT_EQ(spins, n);
        EXPECT_EQ(pay, sim.paySum) << m->name;
        EXPECT_EQ(hits, sim.hits) << m->name;
        EXPECT_EQ(wheels, sim.wheels) << m->name;
        EXPECT_EQ(prize, sim.prizeSum) << m->name;
    }
}

TEST(Fairness, ReturnIntervalAndTestsOfASoundRun) {
    const MachineDefinition& m = *machineByName("nine");
    const Sheet exact = computeSheet(m);
    const FairnessReport r = fairnessReport(m, exact, fairnessCounts(m, {2'000'000, 2, 3}));
    EXPECT_DOUBLE_EQ(r.exactReturn, exact.totalReturn);
    EXPECT_NEAR(r.high - r.low, 2 * kZ99 * exact.sd / std::sqrt(2e6), 1e-12);
    EXPECT_TRUE(r.exactReturn >= r.low && r.exactReturn <= r.high);
    for (const FairnessTest& t : r.tests) {
        EXPECT_GT(t.p, 1e-4) << t.name;
        EXPECT_LE(t.p, 1.0) << t.name;
    }
}

TEST(RawStream, IsTheRulesSourceWordByWord) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(writeRawStream(77, 10000, f), 10000u);
    EXPECT_EQ(std::ftell(f), 80000);
    std::rewind(f);
    PcgSource words(77);
    QueuedSource rules(77);  // the runtime's rules' source with nothing queued
    for (int i = 0; i < 10000; ++i) {
        unsigned char b[8];
        ASSERT_EQ(std::fread(b, 1, 8, f), 8u);
        uint64_t v = 0;
        for (int k = 7; k >= 0; --k) v = (v << 8) | b[k];
        ASSERT_EQ(v, words.nextBits()) << i;
        ASSERT_EQ(unitFromBits(v), rules.next()) << i;
    }
    std::fclose(f);
}

TEST(UnitMapping, EveryDrawSplitsTheUnitValuesEvenly) {
    // 53 bits into 12: no value takes a unit value more than its share.
    EXPECT_LE(unitSplit(
                  "wheel", [](double r) { return wheelSegment(r); }, [](int) { return 1.0 / 12; })
                  .worst,
              1.0);
    EXPECT_LE(unitSplit(
                  "spin", [](double r) { return spinRandom(r); }, [](int v) { return spinRandomChance(v); })
                  .worst,
              1.0);
    // A 32-bit draw scaled into 12 (what a modulo or a short mantissa does) is caught: 2^32 is not
    // a multiple of 12, so some values take 2^21 unit values too many.
    const UnitSplit coarse = unitSplit(
        "32 bits", [](double r) { return int(std::floor(12 * std::ldexp(std::floor(std::ldexp(r, 32)), -32))); },
        [](int) { return 1.0 / 12; });
    EXPECT_GT(coarse.worst, 1e5);
    EXPECT_EQ(coarse.values, 12);
    // The sampled check: the game's unit values over 1,000 bins.
    const std::vector<uint64_t> counts = unitBinCounts(5, 2'000'000, 1000);
    std::vector<double> obs(counts.begin(), counts.end()), expd(1000, 2000.0);
    EXPECT_GT(chiSquare(obs, expd).p, 1e-4);
}

}  // namespace
}  // namespace vel::par

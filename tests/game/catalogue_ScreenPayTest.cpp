// Each catalogue machine's edge cases as a player meets them: a spin lands on the given stops (by
// free or forced draw) on the machine's own screen, and the balance, the jackpot animation, the
// bonus wheel and the winning-symbol highlight show what the machine's rules say.
#include "catalogue_Fixture.h"

namespace {

constexpr int kFree = 50;    // oddWinRandom of a free spin
constexpr int kForced = 10;  // oddWinRandom of a forced spin

struct PayCase {
    int machine;
    std::array<double, 3> stops;  // the free draws (a forced spin may replace them)
    int oddRandom, oddWinRandom;
    double pay;  // multiple of the bet
    bool anim, wheel;
    int highlightMask = -1;  // bit k: reel k+1 highlighted (-1: not checked)
};

std::ostream& operator<<(std::ostream& o, const PayCase& c) {
    return o << "machine " << c.machine << " stops " << c.stops[0] << "," << c.stops[1] << "," << c.stops[2] << " odd "
             << c.oddRandom << "/" << c.oddWinRandom;
}

struct ScreenPays : CatalogueFixture, ::testing::WithParamInterface<PayCase> {};

TEST_P(ScreenPays, AsTheScreenShowsThem) {
    const PayCase& c = GetParam();
    open(c.machine, 100000);
    s->setBet(10);
    Watched w = spinAndWatch(c.stops, c.oddRandom, c.oddWinRandom);
    EXPECT_EQ(w.paid, c.pay * 10);
    EXPECT_EQ(s->ui().winText->text(), MachineScreen::formatNumber(c.pay * 10));
    EXPECT_EQ(w.jackpotAnimation, c.anim);
    EXPECT_EQ(w.wheel, c.wheel);
    if (c.highlightMask >= 0) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(w.highlight[size_t(k)], bool(c.highlightMask & (1 << k))) << "reel " << k + 1;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(TwoSixSeven, ScreenPays, ::testing::Values(
    // Forced 7..9: jackpot, jackpot, multiplier pays a flat 100 with the animation; 4..6 three jackpots.
    PayCase{2, {2, 3, 4}, 8, kForced, 100, true, false}, PayCase{6, {2, 3, 4}, 9, kForced, 100, true, false},
    PayCase{7, {2, 3, 4}, 7, kForced, 100, true, false}, PayCase{2, {2, 3, 4}, 5, kForced, 50, true, false},
    PayCase{7, {2, 3, 4}, 4, kForced, 50, true, false},
    // Forced 3: the wheel symbol on reel 3 only; reels 1 and 2 keep their free draws. 100: all free.
    PayCase{2, {1, 2, 4}, 3, kForced, 0, false, true}, PayCase{6, {3, 3, 1}, 100, kForced, 2, false, false},
    PayCase{2, {6, 6, 4}, 50, kFree, 6, false, false}, PayCase{6, {7, 2, 2}, 50, kFree, 4, false, false},
    PayCase{2, {6, 6, 6}, 50, kFree, 600, false, false}, PayCase{7, {6, 6, 6}, 50, kFree, 60, false, false},
    PayCase{2, {7, 7, 7}, 50, kFree, 0, false, true}, PayCase{7, {0, 0, 7}, 50, kFree, 0, false, true},
    PayCase{2, {0, 3, 6}, 50, kFree, 600, false, false, 0b011}, PayCase{6, {0, 3, 6}, 50, kFree, 900, false, false, 0b011},
    PayCase{7, {0, 3, 6}, 50, kFree, 90, false, false, 0b011},
    PayCase{2, {1, 1, 6}, 50, kFree, 2500, false, false, 0b111}, PayCase{7, {1, 1, 6}, 50, kFree, 250, false, false},
    PayCase{2, {0, 0, 5}, 50, kFree, 32, false, false}, PayCase{6, {0, 0, 5}, 50, kFree, 72, false, false},
    PayCase{2, {0, 0, 1}, 50, kFree, 100, false, false}, PayCase{6, {0, 1.5, 3}, 50, kFree, 6, false, false},
    PayCase{2, {0, 1.5, 3}, 50, kFree, 4, false, false}, PayCase{7, {0, 1, 2}, 50, kFree, 0, false, false},
    PayCase{6, {1.5, 1.5, 1.5}, 50, kFree, 0, false, false}));

INSTANTIATE_TEST_SUITE_P(Ten, ScreenPays, ::testing::Values(
    PayCase{10, {0, 0, 0}, 50, kFree, 100, false, false}, PayCase{10, {0, 0, 4}, 50, kFree, 490, false, false},
    PayCase{10, {5, 0, 0}, 50, kFree, 294, false, false}, PayCase{10, {0, 2, 1}, 50, kFree, 14, false, false, 0b011},
    PayCase{10, {5, 5, 1}, 50, kFree, 6, false, false, 0b111},
    PayCase{10, {0, 0, 5}, 50, kFree, 0, false, true}, PayCase{10, {2, 2, 5}, 50, kFree, 2, false, true},
    // The catch-all row: forced 3 gives cherry, cherry, wheel; 12 and 100 give three cherries.
    PayCase{10, {1, 3, 4}, 3, kForced, 2, false, true}, PayCase{10, {1, 3, 4}, 12, kForced, 3, false, false},
    PayCase{10, {1, 3, 4}, 100, kForced, 3, false, false}, PayCase{10, {0, 0, 2.5}, 50, kFree, 0, false, false}));

INSTANTIATE_TEST_SUITE_P(Eight, ScreenPays, ::testing::Values(
    PayCase{8, {1, 2, 3}, 5, kForced, 120, true, false}, PayCase{8, {1, 2, 3}, 8, kForced, 40, true, false},
    PayCase{8, {1, 2, 4}, 3, kForced, 0, false, true},
    PayCase{8, {0, 0, 6}, 50, kFree, 20, false, false}, PayCase{8, {6, 6, 0}, 50, kFree, 20, false, false},
    PayCase{8, {0, 0, 1}, 50, kFree, 2160, false, false}, PayCase{8, {0, 6, 1}, 50, kFree, 180, false, false},
    PayCase{8, {6, 1, 1}, 50, kFree, 15, false, false}, PayCase{8, {0, 3, 5}, 50, kFree, 24, false, false},
    PayCase{8, {6, 3, 5}, 50, kFree, 2, false, false, 0b011}, PayCase{8, {1, 3, 5}, 50, kFree, 1, false, false},
    PayCase{8, {7, 7, 7}, 50, kFree, 0, false, true}, PayCase{8, {7, 7, 2}, 50, kFree, 4, false, false},
    PayCase{8, {0, 6, 7}, 50, kFree, 0, false, true}, PayCase{8, {0, 0, 0.5}, 50, kFree, 0, false, false}));

INSTANTIATE_TEST_SUITE_P(Nine, ScreenPays, ::testing::Values(
    PayCase{9, {0, 0, 0}, 50, kFree, 100, true, false}, PayCase{9, {0, 6, 0}, 50, kFree, 40, true, false},
    PayCase{9, {0, 8, 0}, 50, kFree, 20, true, false}, PayCase{9, {1, 2, 3}, 7, kForced, 40, true, false},
    PayCase{9, {1, 2, 3}, 9, kForced, 20, true, false}, PayCase{9, {1, 2, 3}, 4, kForced, 100, true, false},
    PayCase{9, {0, 0, 1}, 50, kFree, 750, false, false}, PayCase{9, {1, 0, 1}, 50, kFree, 375, false, false},
    PayCase{9, {0, 6, 2}, 50, kFree, 40, false, false}, PayCase{9, {2, 8, 0}, 50, kFree, 20, false, false},
    PayCase{9, {0, 6, 8}, 50, kFree, 0, false, true}, PayCase{9, {0, 2, 7}, 50, kFree, 4, false, false},
    PayCase{9, {0, 3, 5}, 50, kFree, 4, false, false, 0b011}, PayCase{9, {6, 6, 6}, 50, kFree, 40, false, false},
    PayCase{9, {8, 8, 8}, 50, kFree, 0, false, true}, PayCase{9, {6, 1, 6}, 50, kFree, 0, false, false},
    PayCase{9, {0, 6, 1.5}, 50, kFree, 0, false, false}));

// Three and Four pay on the stops after the nudge step.
INSTANTIATE_TEST_SUITE_P(ThreeFour, ScreenPays, ::testing::Values(
    PayCase{3, {0.5, 9.5, 11.5}, 50, kFree, 1, false, false}, PayCase{3, {0, 0.5, 0}, 50, kFree, 40, false, false},
    PayCase{4, {0, 0.5, 0}, 50, kFree, 90, false, false}, PayCase{4, {4.5, 0.5, 3}, 50, kFree, 1, false, false},
    PayCase{3, {1, 1, 2.5}, 50, kFree, 1, false, false}, PayCase{4, {1.5, 6.5, 8.5}, 50, kFree, 0, false, false},
    PayCase{3, {1, 4, 7}, 50, kFree, 10, false, false}, PayCase{4, {8, 8, 8}, 50, kFree, 0, false, true},
    PayCase{3, {8, 8, 3}, 50, kFree, 6, false, false}, PayCase{3, {0, 6, 2}, 50, kFree, 4, false, false, 0b011},
    PayCase{4, {0, 6, 2}, 50, kFree, 6, false, false, 0b011}, PayCase{3, {6, 6, 0}, 50, kFree, 6, false, false},
    PayCase{4, {6, 6, 0}, 50, kFree, 9, false, false}, PayCase{3, {1, 2, 3}, 7, kForced, 100, true, false},
    PayCase{4, {1, 2, 3}, 5, kForced, 100, true, false},
    // Forced 0..4: the wheel on reel 3, reels 1 and 2 free and still nudged (0.5 -> 1: highBar).
    PayCase{3, {0.5, 0.5, 3}, 2, kForced, 0, false, true}));
// clang-format on

}  // namespace

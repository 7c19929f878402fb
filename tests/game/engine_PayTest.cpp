// Machine One's and Machine Five's pay examples as a player sees them: a spin lands on the stops,
// the pay is counted into the balance, and the highlight shows on the reels the rules pick.
#include "engine_Fixture.h"

namespace {

// One row of a pay table: the stops for reels 1 to 3 in order, and the pay as a multiple of the
// bet, so a row holds whatever bet the check uses.
struct PayCase {
    std::array<double, 3> stops;
    double payTimesBet;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in PayCase's namespace. A
// failing row then prints as "0,7,9 pays 60" instead of raw bytes.
void PrintTo(const PayCase& c, std::ostream* os) {
    *os << c.stops[0] << "," << c.stops[1] << "," << c.stops[2] << " pays " << c.payTimesBet;
}

// The two machines need separate fixture types because an instantiation feeds its rows to a whole
// suite; sharing one type would run both tables on both machines.
struct FivePays : MachineFixture, ::testing::WithParamInterface<PayCase> {};
struct OnePays : MachineFixture, ::testing::WithParamInterface<PayCase> {};

// Plays one row and checks the record, the texts and the buttons. The caller must have opened a
// machine with a balance of 5000, since start is assumed here and not read back. Row {0, 7, 1} on
// Machine Five pays 240 x 10, so the stored balance must be 5000 - 10 + 2400 = 7390.
void expectPay(MachineFixture& f, const PayCase& c) {
    const double bet = 10, start = 5000;
    f.s->setBetStep(1);
    f.s->setBet(bet);
    f.spin(c.stops);
    // The trigger stop comes from the machine's own definition (8 on Five, 6 on One), which lets
    // one helper serve both. It matters on reel 3 alone: {8, 8, 2} is an ordinary paying row.
    bool wheel = c.stops[2] == f.s->definition().wheelTriggerStop;
    EXPECT_EQ(f.s->stop(1), c.stops[0]);
    EXPECT_EQ(f.s->stop(2), c.stops[1]);
    EXPECT_EQ(f.s->stop(3), wheel ? -1 : c.stops[2]);  // the count-over clears a wheel trigger
    double pay = c.payTimesBet * bet;
    EXPECT_EQ(f.stored("balance"), start - bet + pay);
    EXPECT_EQ(f.s->ui().winText->text(), MachineScreen::formatNumber(pay));
    EXPECT_EQ(f.s->ui().DONbtn->visible, pay > 0);
    EXPECT_EQ(f.s->ui().winBoxAnim->visible, pay > 0);
    // The bonus wheel keeps the controls until its prize is collected.
    EXPECT_EQ(f.s->controlsEnabled(), !wheel);
    // A wheel row skips the credit text, but its stored balance was still checked above: {8, 8, 8}
    // must leave 4990.
    if (!wheel) EXPECT_EQ(f.s->ui().creditText->text(), MachineScreen::formatNumber(start - bet + pay));
}

TEST_P(FivePays, CountedIntoTheBalance) {
    open(5);
    expectPay(*this, GetParam());
}

// Three 1s pay 40, and a 0 in place of a 1 triples that: 120 with one, 360 with two. A 0 and a 7
// beside a 1 give 6 x 40 = 240. Stop 2 does not follow this pattern: {2, 2, 2}, {0, 2, 2} and {0,
// 0, 2} pay 6, 12 and 36.
INSTANTIATE_TEST_SUITE_P(Examples, FivePays,
                         ::testing::Values(PayCase{{0, 0, 0}, 150}, PayCase{{7, 7, 7}, 100}, PayCase{{0, 0, 7}, 50},
                                           PayCase{{7, 0, 7}, 50}, PayCase{{0, 0, 1}, 360}, PayCase{{0, 7, 1}, 240},
                                           PayCase{{0, 7, 9}, 60}, PayCase{{0, 7, 8}, 0}, PayCase{{0, 7, 0.5}, 0},
                                           PayCase{{1, 1, 1}, 40}, PayCase{{1, 1, 3}, 5}, PayCase{{0, 1, 1}, 120},
                                           PayCase{{0, 1, 3}, 15}, PayCase{{0, 1, 2}, 0}, PayCase{{2, 2, 2}, 6},
                                           PayCase{{0, 2, 2}, 12}, PayCase{{0, 0, 2}, 36}, PayCase{{7, 2, 4}, 2},
                                           PayCase{{2, 4, 5}, 1}, PayCase{{8, 8, 2}, 6}, PayCase{{8, 8, 8}, 0},
                                           PayCase{{1.5, 1.5, 1.5}, 0}));

TEST_P(OnePays, CountedIntoTheBalance) {
    open(1);
    expectPay(*this, GetParam());
}

// Position matters for stop 6: {6, 0, 0} pays 54, while {0, 0, 6} puts the wheel trigger on reel 3
// and pays 0. For 1 it does not: {0, 0, 1} and {1, 0, 0} both pay 270.
INSTANTIATE_TEST_SUITE_P(Examples, OnePays,
                         ::testing::Values(PayCase{{0, 0, 0}, 100}, PayCase{{0, 0, 1}, 270}, PayCase{{1, 0, 0}, 270},
                                           PayCase{{0, 1, 1}, 90}, PayCase{{1, 1, 1}, 30}, PayCase{{2, 4, 5}, 1},
                                           PayCase{{0, 2, 4}, 3}, PayCase{{0, 2, 2}, 18}, PayCase{{0, 0, 4}, 72},
                                           PayCase{{3, 3, 3}, 3}, PayCase{{3, 3, 1}, 2}, PayCase{{3, 1, 2}, 1},
                                           PayCase{{0, 3, 1}, 6}, PayCase{{0, 3, 3}, 9}, PayCase{{0, 0, 3}, 27},
                                           PayCase{{0, 1, 2}, 0}, PayCase{{6, 6, 2}, 6}, PayCase{{6, 0, 0}, 54},
                                           PayCase{{0, 0, 6}, 0}, PayCase{{2, 2, 6}, 0}, PayCase{{0, 1.5, 3}, 6},
                                           PayCase{{0, 0, 2.5}, 0}));

// Forced spins on Machine Five: the band of oddRandom decides all three reels.
struct ForcedCase {
    int oddRandom;
    std::array<double, 3> stops;
};
struct FiveForced : MachineFixture, ::testing::WithParamInterface<ForcedCase> {};

// The free draws 4.5, 5.5 and 6.5 occur in none of the expected rows, so a reel that kept its own
// draw fails the check.
TEST_P(FiveForced, LandOnTheBandStops) {
    open(5);
    auto [odd, stops] = GetParam();
    spin({4.5, 5.5, 6.5}, odd, 14);  // free draws that the bands replace
    EXPECT_EQ(s->stop(1), stops[0]);
    EXPECT_EQ(s->stop(2), stops[1]);
    // The wheel trigger clears reel 3's stop at the count-over.
    EXPECT_EQ(s->stop(3), stops[2] == 8 ? -1 : stops[2]);
}

// Draws 3 and 4, and 59 and 60, pin a band edge from both sides. Different bands may share stops:
// 19 and 60 both give three 3s.
INSTANTIATE_TEST_SUITE_P(Bands, FiveForced,
                         ::testing::Values(ForcedCase{0, {2, 2, 8}}, ForcedCase{3, {2, 2, 8}}, ForcedCase{4, {0, 0, 0}},
                                           ForcedCase{7, {7, 7, 7}}, ForcedCase{13, {1, 1, 1}},
                                           ForcedCase{19, {3, 3, 3}}, ForcedCase{27, {6, 6, 6}},
                                           ForcedCase{39, {9, 9, 9}}, ForcedCase{59, {4, 4, 4}},
                                           ForcedCase{60, {3, 3, 3}}, ForcedCase{80, {2, 2, 2}},
                                           ForcedCase{100, {2, 2, 2}}));

// Both spins use band draw 5 and the same free stops, so the change from 15 to 14 is what brings
// in the three 0s.
TEST_F(MachineFixture, OddWinRandomOfFifteenIsAFreeSpinAndFourteenIsForced) {
    open(5);
    spin({4.5, 5.5, 6.5}, 5, 15);
    EXPECT_EQ(s->stop(1), 4.5);
    EXPECT_EQ(s->stop(3), 6.5);
    spin({4.5, 5.5, 6.5}, 5, 14);
    EXPECT_EQ(s->stop(1), 0);
    EXPECT_EQ(s->stop(3), 0);
}

// Draw 3 replaces all three reels on Machine Five, but here the first two keep their free stops.
// The -1 proves that reel 3's free draw of 1 was replaced.
TEST_F(MachineFixture, MachineOneWheelBandLimitsItselfToReelThree) {
    open(1);
    spin({4.5, 5, 1}, 3, 0);
    EXPECT_EQ(s->stop(1), 4.5);
    EXPECT_EQ(s->stop(2), 5);
    EXPECT_EQ(s->stop(3), -1);  // landed on 6, the wheel trigger, cleared at the count-over
}

// The last argument is 0, as in the wheel band test where a band did apply, so it is the draw of
// 100 that leaves the reels free. On Machine Five the same draw forces three 2s.
TEST_F(MachineFixture, MachineOneHasNoRowForOneHundred) {
    open(1);
    spin({4.5, 5, 1}, 100, 0);  // all free draws stay
    EXPECT_EQ(s->stop(1), 4.5);
    EXPECT_EQ(s->stop(2), 5);
    EXPECT_EQ(s->stop(3), 1);
}

// The text is compared whole, including its uneven spaces. Just the third stop differs between the
// spins, and moving it from 3 to 3.5 empties the selected name but keeps its label.
TEST_F(MachineFixture, MachineOneWritesItsDiagnosticTextMachineFiveDoesNot) {
    open(1);
    spin({1, 2, 3}, 42, 77);
    EXPECT_EQ(s->ui().logs->text(), "overall: 77\n winRandom :42\n selected: cherry");
    spin({1, 2, 3.5}, 42, 77);
    EXPECT_EQ(s->ui().logs->text(), "overall: 77\n winRandom :42\n selected: ");
}

TEST_F(MachineFixture, FiveLogsNothing) {
    open(5);
    spin({1, 2, 3});
    EXPECT_EQ(s->ui().logs->text(), "");
}

// Which reels' highlight shows, and in which visual state (stop as landed + 1).
TEST_F(MachineFixture, MachineOneHighlightsOnlyCherryAndJackpotReelsWhenACherryIsThere) {
    open(1);
    // Stop 3 is the cherry and 0 the jackpot, so the 1 on reel 3 stays dark although the spin
    // pays.
    spin({0, 3, 1});
    EXPECT_TRUE(s->ui().animation[0]->visible);
    EXPECT_TRUE(s->ui().animation[1]->visible);
    EXPECT_FALSE(s->ui().animation[2]->visible);
    EXPECT_EQ(s->ui().animation[0]->currentState(), 1);
    EXPECT_EQ(s->ui().animation[1]->currentState(), 4);
    // With no cherry among the stops all three reels light up, including the one the previous spin
    // left hidden.
    spin({0, 1, 1});
    for (auto* a : s->ui().animation) EXPECT_TRUE(a->visible);
}

TEST_F(MachineFixture, MachineFiveHighlightShowsTheLandedWheelSymbol) {
    open(5);
    spin({8, 8, 2});
    // Visibility tells which reels were picked; alpha cannot, because it is back at 0 once the
    // blink is over.
    for (auto* a : s->ui().animation) EXPECT_TRUE(a->visible);
    EXPECT_EQ(s->ui().animation[0]->currentState(), 9);
    EXPECT_EQ(s->ui().animation[1]->currentState(), 9);
    EXPECT_EQ(s->ui().animation[2]->currentState(), 3);
    // The blink ends at alpha 0 (0.8 s of reel-by-reel blinks, then two flashes).
    EXPECT_EQ(s->ui().animation[0]->alpha, 0);
}

TEST_F(MachineFixture, ALosingSpinShowsNoHighlightAndStillCounts) {
    open(5);
    spin({2, 1, 2});
    for (auto* a : s->ui().animation) {
        EXPECT_FALSE(a->visible);
        EXPECT_EQ(a->currentLabel(), "empty");
    }
    // A pay of 0 still goes through the count-over, which is where the diamond for the bet is
    // earned; just the win sounds are left out.
    EXPECT_EQ(host->countOvers, 1);
    EXPECT_EQ(stored("diamond"), 1);
    auto sounds = h.allCalls("sound");
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "play winEndSnd"), 0);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "play winCountSnd"), 0);
}

TEST_F(MachineFixture, DoublingAndAPendingMultiplierApplyToASpinsPayOnly) {
    open(1);
    host->doubleTimerActive = true;
    s->armSingleMultiplier(6);
    // The doubling and the armed 6 multiply together: 30 x 2 x 6 = 360 times the bet of 3, a pay
    // of 1080.
    spin({1, 1, 1});  // 30 x bet 3
    EXPECT_EQ(stored("balance"), 5000 - 3 + 360 * 3);
    EXPECT_FALSE(s->singleMultiplierArmed());
    // A later count (the gift, a reward) is not doubled.
    h.runtime().runEvent([&] { s->countWin(10000); });
    // The double timer is still active here, so a balance that grows by exactly 10000 shows that
    // doubling belongs to the spin's pay and not to the count.
    h.advance(1000);
    EXPECT_EQ(stored("balance"), 5000 - 3 + 360 * 3 + 10000);
}

TEST_F(MachineFixture, APendingMultiplierIsLostOnALosingSpin) {
    open(5);
    s->armSingleMultiplier(4);
    spin({2, 1, 2});
    EXPECT_FALSE(s->singleMultiplierArmed());
    // The second spin pays the plain 40 x 3 = 120, for a balance of 5114; a multiplier carried
    // over from the losing spin would have paid 480.
    spin({1, 1, 1});
    EXPECT_EQ(stored("balance"), 5000 - 3 - 3 + 40 * 3);
}

}  // namespace

// The ad manager: the profile drawn on the rules' source, the banner never in the lobby, an
// interstitial shown without one loaded, and a platform without an ad network.
#include <map>

#include "shell/adManager.h"
#include "shell_Fixture.h"

struct ProfileCase {
    double r;
    AdProfile profile;
};
struct AdProfileDraw : ShellFixture, ::testing::WithParamInterface<ProfileCase> {};

TEST_P(AdProfileDraw, IsDrawnOnceAtStart) {
    h.queueRandom(GetParam().r);
    h.start();
    EXPECT_EQ(shell().adSelector()->profile(), GetParam().profile);
    EXPECT_EQ(h.calls("ads").front(), "ads initialize " + shell().adSelector()->unitId(AdUnit::Banner));
}
// Above 5 (times ten) is "kelvo"; exactly 5 is "marsk".
INSTANTIATE_TEST_SUITE_P(Draws, AdProfileDraw,
                         ::testing::Values(ProfileCase{0, AdProfile::Marsk}, ProfileCase{0.5, AdProfile::Marsk},
                                           ProfileCase{0.5000001, AdProfile::Kelvo},
                                           ProfileCase{0.99, AdProfile::Kelvo}));

TEST(AdProfileSeeds, BothProfilesComeAboutEquallyOften) {
    std::map<AdProfile, int> seen;
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        vel::HarnessOptions options;
        options.seed = seed;
        vel::Harness h{[](vel::Runtime& rt) { return vel::makeGameRoot(rt); }, options};
        h.start();
        ++seen[static_cast<Main&>(h.root()).adSelector()->profile()];
    }
    EXPECT_GT(seen[AdProfile::Kelvo], 70);
    EXPECT_GT(seen[AdProfile::Marsk], 70);
}

TEST_F(ShellFixture, TheBannerIsNeverShownInTheLobbyAndAnUnloadedInterstitialOnlyHidesIt) {
    startToLobby();
    h.calls("ads");
    shell().showBanner();
    EXPECT_TRUE(h.calls("ads").empty());
    // No dismissal follows an interstitial that was never loaded: the banner stays hidden until
    // the overlay game's close shows it again.
    shell().adForMini(false);
    shell().showInterAds();
    EXPECT_EQ(h.calls("ads"),
              (std::vector<std::string>{"ads loadInterstitial velmora-house/1000000002", "ads bannerVisible false",
                                        "ads showInterstitial", "ads bannerVisible false"}));
    shell().adForMini(true);
    EXPECT_EQ(h.calls("ads"),
              (std::vector<std::string>{"ads showInterstitial", "ads bannerVisible false", "ads bannerVisible true"}));
}

TEST_F(ShellFixture, WithoutAnAdNetworkTheVideoButtonShowsTheToastAndNothingElse) {
    h.services().ads.setSupported(false);
    startToLobby();
    MachineScreen& m = openFive();
    EXPECT_TRUE(h.calls("ads").empty());
    EXPECT_TRUE(h.tap("gameFive.buttonCont.videoBtn"));
    EXPECT_NE(h.tryFind("noVideoToast"), nullptr);
    EXPECT_FALSE(m.ui().timerDisp->visible);
    EXPECT_TRUE(h.calls("ads").empty());
}

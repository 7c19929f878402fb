// The leaderboard over the settings overlay: it opens on top and closes alone, by its button or by
// the back key, and the overlay beneath is still there.
#include <memory>

#include "shell_Fixture.h"

TEST_F(ShellFixture, TheLeaderboardOverTheSettingsOverlayClosesAloneAndTheOverlayStays) {
    startToLobby();
    h.runtime().runEvent([&] { shell().openSettingPage(false); });
    ASSERT_NE(shell().settingPage(), nullptr);
    for (const char* close : {"closeButtonBtn", "back"}) {
        h.runtime().runEvent([&] { shell().showLeaderBoard(); });
        h.services().http.respond(h.runtime(), 200, "{\"status\":\"ok\"}");
        ASSERT_TRUE(h.services().webView.page().has_value()) << close;
        EXPECT_EQ(h.services().webView.page()->url, "/get/korvex/webviewleaderboard/alltime/5000/HEADLESS-DEVICE");
        if (std::string(close) == "back")
            h.key("back");
        else
            EXPECT_TRUE(h.tap(close));
        EXPECT_FALSE(shell().leaderBoardOpen()) << close;
        EXPECT_FALSE(h.services().webView.page().has_value()) << close;
        EXPECT_NE(h.tryFind("settings"), nullptr) << close;
        EXPECT_EQ(shell().place(), Main::Place::Lobby) << close;
        EXPECT_FALSE(shell().exitDialogOpen()) << close;
    }
}

// A device id with characters that mean something in a path stays one path segment.
TEST_F(ShellFixture, TheDeviceIdIsOnePathSegmentOfThePageAddress) {
    h.services().ads.setDeviceId("a/../b c?");
    startToLobby();
    h.runtime().runEvent([&] { shell().showLeaderBoard(); });
    h.services().http.respond(h.runtime(), 200, "");
    ASSERT_TRUE(h.services().webView.page().has_value());
    EXPECT_EQ(h.services().webView.page()->url, "/get/korvex/webviewleaderboard/alltime/5000/a%2F..%2Fb%20c%3F");
}

// A balance past 2^53 (which the board refuses) is posted, and shown in the page address, as 2^53.
TEST_F(ShellFixture, ABalanceBeyondTwoToThe53IsPostedWithinRange) {
    startToLobby();
    h.runtime().runEvent([&] { shell().record().set("balance", 1e19); });
    h.log().take("http");
    h.runtime().runEvent([&] { shell().showLeaderBoard(); });
    auto posts = h.log().take("http");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].find("&score=9007199254740992&"), std::string::npos) << posts[0];
    h.services().http.respond(h.runtime(), 200, "");
    ASSERT_TRUE(h.services().webView.page().has_value());
    EXPECT_EQ(h.services().webView.page()->url,
              "/get/korvex/webviewleaderboard/alltime/9007199254740992/HEADLESS-DEVICE");
}

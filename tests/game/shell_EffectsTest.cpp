// The game's screens may place the decorative effects: the game's root registers their kinds.
#include "shell_Fixture.h"

TEST_F(ShellFixture, ScreensOfTheGameCanPlaceTheDecorativeEffects) {
    startToLobby();
    auto screen = h.runtime().loadLayout("effectsDemo");
    EXPECT_NE(screen->tryFind("iconburst"), nullptr);
    EXPECT_NE(screen->tryFind("tileGlaze.glazeInside"), nullptr);
    // A queued rules value is still the game's next draw while the effects run on the lobby.
    h.root().addChild(std::move(screen));
    h.queueRandom(0.42);
    h.advance(5000);
    EXPECT_EQ(h.runtime().rules().next(), 0.42);
}

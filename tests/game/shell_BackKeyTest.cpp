// The back key in every state, the exit dialog, and activation/deactivation.
#include "shell_Fixture.h"

namespace {

using BackKeyTest = ShellFixture;

// A press during the splash neither ends it nor holds it up: 1000 + 3000 ms is the same 4000 ms
// that startToLobby waits, and the lobby is there on time.
TEST_F(BackKeyTest, DuringTheFirstSplashNothingHappens) {
    h.start();
    h.advance(1000);
    h.keyBack();
    EXPECT_FALSE(h.dialogOpen());
    EXPECT_NE(shell().splashPage(), nullptr);
    h.advance(3000);
    EXPECT_EQ(shell().place(), Main::Place::Lobby);
}

TEST_F(BackKeyTest, InTheLobbyAsksToExit) {
    struct Case {
        const char* answer;
        bool terminated;
    } cases[] = {{"YES", true}, {"NO", false}, {"", false}};
    for (auto c : cases) {
        // One harness serves all the cases. The first starts it; the later ones restart it, which
        // also gives the NO case a running game after YES has terminated the one before.
        h.started() ? h.restart() : h.start();
        h.advance(4000);
        h.keyBack();
        ASSERT_TRUE(h.dialogOpen());
        // The exact match pins the title, the question and the order of the two labels along with
        // the kind of dialog.
        EXPECT_EQ(h.dialog(), R"(yesNo "EXIT?" "Are you sure you want to exit?" YES NO)");
        h.keyBack();  // a second press while it is up opens no second dialog
        h.answerDialog(c.answer);
        EXPECT_FALSE(h.dialogOpen()) << c.answer;
        EXPECT_EQ(h.services().lifecycle.terminated(), c.terminated) << c.answer;
        if (!c.terminated) {
            EXPECT_NE(h.tryFind("lobby"), nullptr);
            h.keyBack();  // closed: the next press asks again
            EXPECT_TRUE(h.dialogOpen());
            h.answerDialog("NO");
        }
    }
}

TEST_F(BackKeyTest, SettingsOverlayClosesBeforeTheExitDialog) {
    startToLobby();
    h.runtime().runEvent([&] { shell().openSettingPage(false); });
    ASSERT_NE(shell().settingPage(), nullptr);
    h.keyBack();
    EXPECT_EQ(shell().settingPage(), nullptr);
    EXPECT_FALSE(h.dialogOpen());
    // The page pointer is null straight after the key, but the display tree is looked at a
    // millisecond later. A check for "settings" has to let time move on first.
    h.advance(1);
    EXPECT_EQ(h.tryFind("settings"), nullptr);
    h.keyBack();
    EXPECT_TRUE(h.dialogOpen());
}

TEST_F(BackKeyTest, InAnIdleMachineReturnsToTheLobby) {
    startToLobby();
    openFive();
    h.keyBack();
    // Leaving a machine has two stages. machinePage() is null at once while place() still says
    // Machine, and it turns to Lobby when the 4000 ms splash is over. Code that needs the open
    // machine has to ask machinePage(), not place().
    EXPECT_EQ(shell().machinePage(), nullptr);
    EXPECT_NE(shell().splashPage(), nullptr);
    EXPECT_FALSE(h.dialogOpen());
    // The splash after a machine: the key has no visible effect.
    h.advance(1000);
    h.keyBack();
    EXPECT_FALSE(h.dialogOpen());
    EXPECT_NE(shell().splashPage(), nullptr);
    EXPECT_EQ(shell().place(), Main::Place::Machine);
    h.advance(3000);
    EXPECT_EQ(shell().place(), Main::Place::Lobby);
}

TEST_F(BackKeyTest, DuringASpinAndItsCountNothingHappens) {
    startToLobby();
    MachineScreen& m = openFive();
    h.runtime().runEvent([&] { m.moveReel(); });
    ASSERT_FALSE(m.controlsEnabled());
    double elapsed = 0;
    for (double t : {100.0, 600.0, 1600.0}) {  // reels turning, stopping, evaluating or counting
        // The values of t count from the start of the spin, so the clock moves by the difference:
        // 100, then 500, then 1000 ms.
        h.advance(t - elapsed);
        elapsed = t;
        h.keyBack();
        EXPECT_EQ(shell().machinePage(), &m) << t;
        // The result of the tap is left unchecked, since what matters is that the machine page is
        // still the same object afterwards.
        h.tap("gameFive.lobbyBtn");
        EXPECT_EQ(shell().machinePage(), &m) << t;
    }
    // By now 9600 ms have passed since the spin began. The same key that was ignored above must
    // work again once the controls are live.
    h.advance(8000);
    ASSERT_TRUE(m.controlsEnabled());
    h.keyBack();
    EXPECT_EQ(shell().machinePage(), nullptr);
}

// The volume depends on both the sound switch and the page being active, so activating with the
// sound off leaves it at 0. Keeping the screen awake follows activation alone. A null awake marks
// a step whose "app" entries are not checked.
TEST_F(BackKeyTest, DeactivationMutesAndActivationRestoresOnlyWithSoundOn) {
    startToLobby();
    struct Step {
        const char* action;
        double volume;
        const char* awake;
        // clang-format off
    } steps[] = {
        {"deactivate", 0, "false"}, {"activate", 1, "true"},
        {"switch", 0, nullptr},     {"deactivate", 0, "false"}, {"activate", 0, "true"},
        {"switch", 1, nullptr},     {"deactivate", 0, "false"}, {"activate", 1, "true"},
    };
    // clang-format on
    for (auto s : steps) {
        // Reading the log hands over the entries gathered so far, so the read further down finds
        // just those of this step.
        h.calls("app");
        std::string a = s.action;
        if (a == "deactivate") h.deactivate();
        if (a == "activate") h.activate();
        if (a == "switch") h.runtime().runEvent([&] { shell().changeSoundStatus(); });
        EXPECT_EQ(h.services().audio.volume(), s.volume) << a;
        if (s.awake) {
            auto app = h.calls("app");
            ASSERT_EQ(app.size(), 1u) << a;
            EXPECT_EQ(app[0], std::string("app keepAwake ") + s.awake);
        }
    }
}

}  // namespace

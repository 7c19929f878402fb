// The shell's side of the game feel: the music that follows the screen and its switch, kept across
// runs; the tap sound; the settings overlay that stays inside the stage and closes on its ✕; and
// autospin runs that end when the page is hidden or the gift comes.
#include <algorithm>

#include "engine/AutoSpin.h"
#include "shell/Music.h"
#include "shell_Fixture.h"

namespace {

struct FeelTest : ShellFixture {
    // Looks for the entry anywhere in the list, so it tells that a sound was logged, not when or
    // how often. Where the number since a restart matters, the test counts in h.calls instead.
    bool played(const std::string& entry) {
        const auto& all = h.allCalls("sound");
        return std::find(all.begin(), all.end(), entry) != all.end();
    }
    // Reads the music player's own record from the store, not the game record that stored() reads.
    // "absent" is this helper's word for a missing text and is not a stored value.
    std::string storedMusic() { return h.store().open(musicPlayer::kRecordName).text("music").value_or("absent"); }
};

TEST_F(FeelTest, MusicFollowsTheScreenAndItsSwitchIsKeptAcrossRuns) {
    startToLobby();
    EXPECT_TRUE(played("play lobbyMusic loops=-1"));
    openFive();
    EXPECT_TRUE(played("stop lobbyMusic"));
    EXPECT_TRUE(played("play machineMusic loops=-1"));
    EXPECT_EQ(storedMusic(), "absent");  // on until the player turns it off

    ASSERT_TRUE(h.tap("gameFive.settingBtn"));
    ASSERT_TRUE(h.tap("settings.musicOnOff"));
    EXPECT_TRUE(played("stop machineMusic"));
    // State 2 is the switch's off picture. It is checked beside the stored word because the two
    // could drift apart.
    EXPECT_EQ(h.find("settings.musicOnOff").currentState(), 2);
    EXPECT_EQ(storedMusic(), "off");
    EXPECT_EQ(shell().sound(), Main::Sound::On);  // the sound switch is another thing

    // Takes out the first run's sounds, so that sinceRestart holds nothing but what the second run
    // played. Without this the lobby music of the first run would be counted too.
    h.log().take("sound");
    h.restart();
    h.advance(4000);
    ASSERT_EQ(shell().place(), Main::Place::Lobby);
    const auto sinceRestart = h.calls("sound");
    EXPECT_EQ(std::count(sinceRestart.begin(), sinceRestart.end(), "play lobbyMusic loops=-1"), 0);
    ASSERT_TRUE(h.tap("lobby.settingsBtn"));
    EXPECT_EQ(h.find("settings.musicOnOff").currentState(), 2);
    ASSERT_TRUE(h.tap("settings.musicOnOff"));
    EXPECT_TRUE(played("play lobbyMusic loops=-1"));
    EXPECT_EQ(storedMusic(), "on");
}

TEST_F(FeelTest, TheLobbysLevelBarShowsItsDiamondsAgainstTheLevelsNeed) {
    h.setRecordValue("levelNumber", 3.0);
    h.setRecordValue("diamond", 1200.0);  // more than level 3 needs, until the next count-over
    startToLobby();
    // The diamonds are not capped at the need: 1200 stands in full before level 3's 150, with a
    // thousands separator.
    EXPECT_EQ(text("lobby.levelBarText"), "1,200 / 150");
}

TEST_F(FeelTest, ADamagedMusicSettingCountsAsOn) {
    h.start();
    auto r = h.store().open(musicPlayer::kRecordName);
    // A number stands where the switch keeps the text "on" or "off". It is saved before the
    // restart because the new run must find it in the store.
    r.set("music", 12.0);
    r.save();
    h.restart();
    EXPECT_TRUE(shell().music().on());
}

TEST_F(FeelTest, ATapOnAControlSoundsAndATapOnNothingDoesNot) {
    startToLobby();
    h.log().take("sound");
    // Raw down and up events are used because tap() takes the path of an element, and here there
    // must be none under the finger.
    h.down(5, 955);  // the lobby's background: no control there
    h.up(5, 955);
    EXPECT_FALSE(played("play buttonTapSnd"));
    ASSERT_TRUE(h.tap("lobby.settingsBtn"));
    EXPECT_TRUE(played("play buttonTapSnd"));
}

TEST_F(FeelTest, TheSettingsOverlayStaysInsideTheStageAndItsCrossClosesIt) {
    startToLobby();
    for (bool fromMachine : {false, true}) {
        if (fromMachine) {
            openFive();
            ASSERT_TRUE(h.tap("gameFive.settingBtn"));
        } else {
            ASSERT_TRUE(h.tap("lobby.settingsBtn"));
        }
        auto& menu = h.find("settings.menuBg");
        // The panel sits higher when opened from a machine, 300 against 432 in the lobby, so the
        // bounds below are checked for both placements.
        EXPECT_EQ(menu.y, fromMachine ? 300 : 432);
        for (const char* e : {"menuBg", "soundOnOff", "musicOnOff", "notificationBtn", "leaderBoard", "closeBtn"}) {
            auto& el = h.find(std::string("settings.") + e);
            const vel::Rect b = el.localBounds();
            // Two opposite corners of the local bounds are carried to the stage, which takes in
            // the scale and offset of the parents. They must lie within its 1708 by 960 area.
            double left, top, right, bottom;
            el.localToStage(b.x, b.y, left, top);
            el.localToStage(b.x + b.width, b.y + b.height, right, bottom);
            EXPECT_GE(top, 0) << e;
            EXPECT_LE(bottom, 960) << e << (fromMachine ? " from a machine" : " from the lobby");
            EXPECT_GE(left, 0) << e;
            EXPECT_LE(right, 1708) << e;
            // The panel is left out because it is the reference; the other elements must not start
            // above its top edge.
            if (std::string(e) != "menuBg") EXPECT_GE(top, menu.y) << e << " lies on the panel";
        }
        ASSERT_TRUE(h.tap("settings.closeBtn"));
        EXPECT_EQ(shell().settingPage(), nullptr);
    }
}

// The bounds of an element in stage coordinates, so that elements with different parents can be
// compared. Two opposite corners are enough as long as the element is neither rotated nor
// mirrored; otherwise the width or height would come out wrong or negative.
vel::Rect stageRect(const vel::DisplayObject& e) {
    const vel::Rect b = e.localBounds();
    double l, t, r, btm;
    e.localToStage(b.x, b.y, l, t);
    e.localToStage(b.x + b.width, b.y + b.height, r, btm);
    return {l, t, r - l, btm - t};
}
// The comparisons are strict, so rectangles that merely share an edge do not overlap: with a from
// 0 to 10 and b starting at 10, b.x < a.x + a.width is 10 < 10, which is false.
bool overlap(const vel::Rect& a, const vel::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST_F(FeelTest, TheHourlyPlateBouncesClearOfTheCreditWellAndTheGear) {
    startToLobby();
    auto& mc = h.find("lobby.hourlyBonusMc");
    const vel::Rect gear = stageRect(h.find("lobby.settingsBtn"));
    // Both states are measured because their pictures may differ in size. The scale is set by hand
    // at its largest, so the result does not depend on catching the bounce at the right moment.
    for (int state : {1, 2}) {
        mc.gotoAndStop(state);
        mc.scaleX = mc.scaleY = 1.1;  // the top of its bounce
        const vel::Rect plate = stageRect(mc);
        // The credit well ends at 1320 and 8 units of air are kept on either side: the plate must
        // start at 1328 or later and end 8 before the gear.
        EXPECT_GE(plate.x, 1320 + 8) << "state " << state << " reaches the credit well";
        EXPECT_LE(plate.x + plate.width, gear.x - 8) << "state " << state << " reaches the gear";
    }
}

TEST_F(FeelTest, TheNoVideoToastCoversNoControlOfTheMachine) {
    startToLobby();
    MachineScreen& five = openFive();
    h.runtime().runEvent([&] { shell().showToast(); });
    const vel::Rect toast = stageRect(h.find("noVideoToast"));
    // An empty rectangle would make the comparisons below say little, so the toast must first have
    // a real width.
    EXPECT_GT(toast.width, 0);
    const auto& b = five.ui().buttonCont;
    for (vel::DisplayObject* c : {b.spinBtn, b.betOneBtn, b.betOneMinusBtn, b.betMaxBtn, b.settingBtn, b.videoBtn,
                                  b.leaderBoardBtn, five.ui().betText, five.ui().winText, five.ui().creditText,
                                  five.ui().lobbyBtn, five.ui().soundOnOff, five.ui().settingBtn})
        EXPECT_FALSE(overlap(toast, stageRect(*c))) << c->name();
}

TEST_F(FeelTest, AutospinEndsWhenThePageIsHiddenOrTheGiftComes) {
    // Two bets' worth. The losing spin takes 3 and leaves 3, which is already low enough for the
    // gift to be offered at the count-over.
    h.setRecordValue("balance", 6.0);
    startToLobby();
    MachineScreen& five = openFive();
    h.queueRandom({0.5, 0.5, 0.11, 0.22, 0.33});  // a loss: 3 left
    h.key("s");
    ASSERT_TRUE(five.autoSpin().running());
    h.advance(6000);  // the count-over leaves 3: the gift comes
    EXPECT_FALSE(five.autoSpin().running());
    EXPECT_TRUE(h.dialogOpen());
    EXPECT_NE(h.tryFind("giftShower"), nullptr);  // coins rain while the gift is offered
    h.answerDialog("Thank You");
    h.advance(1000);
    // The 3 left plus the gift of 10000. The shower outlasts this point: it is still there 1000 ms
    // after the answer and gone at 1600 ms.
    EXPECT_EQ(stored("balance"), 10003);
    EXPECT_NE(h.tryFind("giftShower"), nullptr);  // ... and a little while it counts
    h.advance(600);
    EXPECT_EQ(h.tryFind("giftShower"), nullptr);

    // The second run starts from a full balance, so no gift can be what ends it: hiding the page
    // is. The visible spin button shows that the controls have left their autospin state.
    h.key("s");
    ASSERT_TRUE(five.autoSpin().running());
    h.deactivate();
    EXPECT_FALSE(five.autoSpin().running());
    EXPECT_TRUE(five.ui().buttonCont.spinBtn->visible);
}

}  // namespace

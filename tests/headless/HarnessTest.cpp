/*
 * Drives the headless harness through a small test screen and checks the parts it rests on: audio
 * timing, the call log and the file store. Most tests tap a button by its path, then read the
 * outcome from the screen's status text or from the calls recorded under a kind. Time moves only
 * when a test advances it, so a sound's end can be checked to the millisecond. Screen tests need a
 * started harness, which the fixture gives each of them afresh.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/headless/Harness.h"
#include "platform/TestScreen.h"

using namespace vel;

namespace {

struct HarnessTest : ::testing::Test {
    Harness h{makeTestScreen};
    void SetUp() override { h.start(); }
    std::string status() { return h.find("testScreen.status").text(); }
};

// Writes a PCM WAV of the given length (8 kHz, 8-bit mono).
void writeWav(const std::filesystem::path& p, uint32_t ms) {
    // At 8000 one-byte samples a second, a millisecond takes 8 bytes: 250 ms gives 2000.
    uint32_t bytes = 8 * ms;
    std::ofstream o(p, std::ios::binary);
    // WAV numbers are little-endian, so the bytes go out lowest first whatever the host's own
    // order.
    auto u32 = [&](uint32_t v) { o.put(char(v)).put(char(v >> 8)).put(char(v >> 16)).put(char(v >> 24)); };
    auto u16 = [&](uint16_t v) { o.put(char(v)).put(char(v >> 8)); };
    o << "RIFF";
    u32(36 + bytes);
    o << "WAVEfmt ";
    // The 16-byte format body: PCM, one channel, 8000 samples and 8000 bytes a second, one byte
    // per frame, 8 bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    // A reader that expected the samples straight after the format chunk would take this chunk's
    // length, 4, for theirs.
    o << "LIST";  // an extra chunk before the data
    u32(4);
    o << "INFO";
    o << "data";
    u32(bytes);
    // Unsigned 8-bit samples rest at 128, so this is silence.
    for (uint32_t i = 0; i < bytes; ++i) o.put(char(128));
}

}  // namespace

TEST_F(HarnessTest, TapReachesOnlyVisibleEnabledUncoveredElements) {
    EXPECT_TRUE(h.tap("testScreen.buttons.rollBtn"));
    EXPECT_FALSE(h.tap("testScreen.buttons.hiddenBtn"));
    EXPECT_FALSE(h.tap("testScreen.buttons.disabledBtn"));
    EXPECT_FALSE(h.tap("testScreen.buttons.coveredBtn"));  // an alpha-0 cover lies above it
    // The rolled number varies, so only the start of the text is compared; the refused taps left
    // it as it was.
    EXPECT_EQ(status().rfind("roll ", 0), 0u);
    EXPECT_THROW(h.tap("testScreen.buttons.nothing"), LayoutError);
}

TEST_F(HarnessTest, QueuedRandomValuesComeFirst) {
    h.queueRandom({0.25, 0.75});
    h.tap("testScreen.buttons.rollBtn");
    EXPECT_EQ(status(), "roll 0.25");
    h.tap("testScreen.buttons.rollBtn");
    EXPECT_EQ(status(), "roll 0.75");
}

TEST_F(HarnessTest, SoundsEndOnVirtualTimeAndAreRecorded) {
    // Reading a kind also empties it, so this drops anything logged during start and the list
    // below holds this test's calls alone.
    h.calls("sound");
    h.tap("testScreen.buttons.soundBtn");
    h.advance(1999);
    EXPECT_EQ(status(), "sound playing");
    h.advance(1);
    EXPECT_EQ(status(), "sound done");  // testSnd.wav lasts 2000 ms
    h.tap("testScreen.buttons.soundBtn");
    h.tap("testScreen.buttons.stopBtn");
    // Longer than the sound's 2000 ms, so a completion still pending after the stop would show up
    // in the status.
    h.advance(3000);
    EXPECT_EQ(status(), "sound stopped");  // no completion after a stop
    h.tap("testScreen.buttons.muteBtn");
    EXPECT_EQ(h.services().audio.volume(), 0);
    EXPECT_EQ(h.find("testScreen.buttons.muteBtn").currentLabel(), "off");
    EXPECT_EQ(h.calls("sound"), (std::vector<std::string>{"play testSnd", "play testSnd", "stop testSnd", "volume 0"}));
    EXPECT_TRUE(h.calls("sound").empty());
}

TEST(HeadlessAudio, WavLengthGivesTheDuration) {
    auto dir = std::filesystem::path(::testing::TempDir()) / ("velmora-wav-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "sounds");
    writeWav(dir / "sounds" / "reelStopSnd.wav", 250);
    CallLog log;
    HeadlessAudio audio(log, dir.string());
    EXPECT_EQ(audio.durationOf("reelStopSnd"), 250);
    EXPECT_EQ(audio.durationOf("missing"), 1000);
    // This path would lead to the 250 ms file just written, so getting the 1000 ms default shows
    // that the name was refused.
    EXPECT_EQ(audio.durationOf("../sounds/reelStopSnd"), 1000);  // names only, no paths
    Runtime rt(Services{}, dir.string(), 1);
    audio.attach(&rt);
    int done = 0;
    // The count is of extra passes: 3 x 250 ms ends at 750, and the completion runs once, not once
    // per pass.
    auto ch = audio.play("reelStopSnd", 2);  // three playbacks
    ch->onComplete = [&] { ++done; };
    rt.advance(749);
    EXPECT_TRUE(ch->playing());
    rt.advance(1);
    EXPECT_FALSE(ch->playing());
    EXPECT_EQ(done, 1);
    auto forever = audio.play("reelStopSnd", -1);
    rt.advance(100000);
    EXPECT_TRUE(forever->playing());
    audio.stopAll();
    EXPECT_FALSE(forever->playing());
    // The runtime is declared after the audio and so destroyed first; detaching keeps the audio
    // from holding a dangling pointer.
    audio.attach(nullptr);
}

// A kind outside kCallKinds could never be read back by `calls KIND`: the recorder refuses it.
TEST(CallLog, RecordsOnlyTheListedKinds) {
    CallLog log;
    for (auto kind : kCallKinds) log.add(std::string(kind), "line");
    EXPECT_EQ(log.all("social"), (std::vector<std::string>{"line"}));
    EXPECT_THROW(log.add("sounds", "play x"), std::logic_error);
    EXPECT_TRUE(log.all("sounds").empty());
}

TEST_F(HarnessTest, DialogsAreAnsweredByLabel) {
    EXPECT_FALSE(h.dialogOpen());
    EXPECT_EQ(h.dialog(), "none");
    h.tap("testScreen.buttons.dialogBtn");
    EXPECT_EQ(h.dialog(), "yesNo \"EXIT?\" \"Are you sure you want to exit?\" YES NO");
    // A label the dialog does not offer throws and leaves it open; answering when none is open
    // throws as well.
    EXPECT_THROW(h.answerDialog("MAYBE"), std::invalid_argument);
    EXPECT_TRUE(h.dialogOpen());
    h.answerDialog("YES");
    EXPECT_EQ(status(), "dialog YES");
    EXPECT_FALSE(h.dialogOpen());
    EXPECT_THROW(h.answerDialog("YES"), std::invalid_argument);
    EXPECT_EQ(h.calls("dialog"),
              (std::vector<std::string>{"dialog yesNo \"EXIT?\" \"Are you sure you want to exit?\" YES NO"}));
}

TEST_F(HarnessTest, AdAndNotificationEventsReachTheProgram) {
    h.tap("testScreen.buttons.videoBtn");
    EXPECT_EQ(status(), "video not ready");
    h.setVideoReady(true);
    h.tap("testScreen.buttons.videoBtn");
    h.videoStarted();
    EXPECT_EQ(status(), "video started");
    h.videoRewarded();
    EXPECT_EQ(status(), "video rewarded");
    h.videoClosed();
    EXPECT_EQ(status(), "video closed");
    h.interstitialDismissed();
    EXPECT_EQ(status(), "interstitial dismissed");
    auto ads = h.calls("ads");
    EXPECT_EQ(ads.back(), "ads showRewardedVideo");

    // Fixes the device clock so that the scheduled time in the log, an hour later, can be compared
    // exactly.
    h.setClock("2026-12-22T10:00:00.000");
    h.tap("testScreen.buttons.notifyBtn");
    EXPECT_EQ(h.calls("notify").back(),
              "notify schedule 1234 @2026-12-22T11:00:00.000 3600000 \"Hourly bonus\" \"Your bonus is ready!\"");
    h.notificationReceived();
    EXPECT_EQ(status(), "notification received 1234");
    h.notificationResumed(7);
    EXPECT_EQ(status(), "notification resumed 7");
}

TEST_F(HarnessTest, RestartKeepsOnlyWhatWasSaved) {
    EXPECT_EQ(h.record().number("balance"), 5000);
    h.tap("testScreen.buttons.saveBtn");
    EXPECT_EQ(h.record().number("balance"), 5100);
    // Changes the text but not the record, so the restarted screen must show the saved 5100.
    h.find("testScreen.balanceText").setText("scribbled");  // unsaved screen state
    h.tap("testScreen.buttons.dialogBtn");
    h.setClock("2026-12-22T10:00:00.000");
    h.restart();
    EXPECT_EQ(h.find("testScreen.balanceText").text(), "5100");
    EXPECT_FALSE(h.dialogOpen());
    EXPECT_EQ(h.now(), 0);
    EXPECT_EQ(formatIso(h.runtime().dateTime()), "2026-12-22T10:00:00.000");  // the device clock ran on
}

TEST(HarnessFileStore, RunsOnAFileAcrossHarnesses) {
    auto file = (std::filesystem::path(::testing::TempDir()) /
                 ("velmora-harness-store-" + std::to_string(::getpid()) + ".json"))
                    .string();
    std::filesystem::remove(file);
    {
        // The inner scope destroys this harness before the next one opens the file, so the balance
        // can only arrive through the disk: 42 plus the 100 that the save button adds.
        Harness h(makeTestScreen, HarnessOptions{.storeFile = file});
        h.setRecordValue("balance", 42.0);
        h.start();
        h.tap("testScreen.buttons.saveBtn");
    }
    Harness h(makeTestScreen, HarnessOptions{.storeFile = file});
    h.start();
    EXPECT_EQ(h.find("testScreen.balanceText").text(), "142");
}

TEST_F(HarnessTest, WebViewPostAndBrowserCallsAreRecorded) {
    h.tap("testScreen.buttons.webBtn");
    EXPECT_EQ(h.services().webView.describe(),
              "http://127.0.0.1:8080/get/korvex/webviewleaderboard/alltime/5000/HEADLESS-DEVICE 0 0 970 670");
    h.tap("testScreen.buttons.postBtn");
    h.tap("testScreen.buttons.openBtn");
    EXPECT_EQ(
        h.calls("http"),
        (std::vector<std::string>{
            "post http://127.0.0.1:8080/post/korvex/score/ status=postScore&deviceID=HEADLESS-DEVICE&score=5000"}));
    // True means a waiting request took the answer; the second call finds none left and returns
    // false.
    EXPECT_TRUE(h.respondHttp(200, "ok"));
    EXPECT_EQ(status(), "http 200");
    EXPECT_FALSE(h.respondHttp(200));
    auto browser = h.calls("browser");
    // An assertion that ends the test, since indexing the second entry of a shorter list would be
    // undefined.
    ASSERT_EQ(browser.size(), 2u);
    EXPECT_EQ(browser[1], "open https://example.invalid/store/velmora");
}

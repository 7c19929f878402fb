/*
 * Loads a test layout when the object reaches the stage and ties its elements to the runtime's
 * services. The services and the stored record are set up first, then the handlers that report
 * back, then the buttons. Outcomes meet in one status text, so a handler that runs later
 * overwrites what an earlier one wrote. The record is shared by the balance text and the save,
 * post and web view buttons, which all rely on its balance being a number.
 */
#include "platform/TestScreen.h"

namespace vel {

// Three firings 500 ms apart, so the timer completes 1.5 seconds after each fresh start.
TestScreen::TestScreen(Runtime& rt) : DisplayObject(rt, "testRoot"), timer_(rt, 500, 3) {}

std::unique_ptr<DisplayObject> makeTestScreen(Runtime& rt) { return std::make_unique<TestScreen>(rt); }

void TestScreen::status(const std::string& text) { screen_->find("status").setText(text); }

// Drops the pointer event, so button handlers take no arguments. The path is looked up inside
// screen_, which must already be loaded.
void TestScreen::wire(const std::string& path, std::function<void()> fn) {
    screen_->find(path).onClick = guard([fn = std::move(fn)](PointerEvent&) { fn(); });
}

void TestScreen::onAddedToStage() {
    Runtime& rt = runtime();
    const Services& sv = rt.services();
    // Has to come before everything below: status, wire and showBalance all go through this
    // pointer without testing it.
    screen_ = addChild(rt.loadLayout("testScreen"));

    record_ = sv.store->open("myScoresObject");
    // Only a record without a balance gets the opening 5000, saved at once; a balance kept from an
    // earlier run is left as it is.
    if (!record_.has("balance")) {
        record_.set("balance", 5000.0);
        record_.save();
    }
    auto showBalance = [this] { screen_->find("balanceText").setText(formatNumber(*record_.number("balance"))); };
    // A balance stored as another type, such as text, passes the has test above but gives no
    // number. Replacing it with 0 lets showBalance and the button handlers dereference
    // number("balance") without a check.
    if (!record_.number("balance")) record_.set("balance", 0.0);
    showBalance();

    sv.notifications->initialize();
    sv.ads->initialize("test-banner");
    sv.ads->showBanner();
    // One interstitial and one rewarded video requested ahead, as the ad manager does.
    sv.ads->loadInterstitial("test-inter");
    sv.ads->loadRewardedVideo("test-video");
    sv.lifecycle->keepAwake(true);
    sv.social->initialize();
    sv.log->line("test screen ready");

    sv.lifecycle->onKeyDown = guard([this](const std::string& key) { status("key " + key); });
    sv.lifecycle->onActivate = guard([this] { status("activated"); });
    sv.lifecycle->onDeactivate = guard([this] { status("deactivated"); });
    sv.notifications->onReceived = guard([this](int id) { status("notification received " + std::to_string(id)); });
    sv.notifications->onResumed = guard([this](int id) { status("notification resumed " + std::to_string(id)); });
    sv.ads->onVideoStarted = guard([this] { status("video started"); });
    sv.ads->onVideoRewarded = guard([this] { status("video rewarded"); });
    sv.ads->onVideoClosed = guard([this] { status("video closed"); });
    sv.ads->onInterstitialDismissed = guard([this] { status("interstitial dismissed"); });

    // sv and rt are themselves references, so handlers capturing them reach the Services and
    // Runtime objects after this method has returned. Both objects must outlive the handlers.
    wire("buttons.soundBtn", [this, &sv] {
        sound_ = sv.audio->play("testSnd");
        status("sound playing");
        // play can return null, hence the test. Each tap replaces sound_, so the stop button
        // reaches only the latest channel.
        if (sound_) sound_->onComplete = guard([this] { status("sound done"); });
    });
    wire("buttons.stopBtn", [this] {
        if (sound_) sound_->stop();
        status("sound stopped");
    });
    wire("buttons.muteBtn", [this, &sv] {
        auto& b = screen_->find("buttons.muteBtn");
        // The button's own label is the mute state: "on" mutes and turns to "off", and any other
        // label restores full volume.
        bool mute = b.currentLabel() == "on";
        sv.audio->setVolume(mute ? 0 : 1);
        b.gotoAndStop(mute ? "off" : "on");
    });
    wire("buttons.tweenBtn", [this] {
        auto& box = screen_->find("box");
        TweenOptions o;
        o.ease = Ease::BackOut;
        o.onComplete = guard([this] { status("tween done"); });
        // The move is relative to where the box is at the tap: from x 100 it goes to 400. A second
        // tap during the move takes x over from the first tween, whose "tween done" then never
        // shows.
        box.tween(1.0, TweenProps{.x = by(300)}, std::move(o));
        status("tween running");
    });
    timer_.onTimer = [this] { screen_->find("counter").setText(std::to_string(timer_.currentCount())); };
    timer_.onComplete = [this] { status("timer done"); };
    wire("buttons.timerBtn", [this] {
        // start does nothing on a running timer and keeps the old count, so without the reset a
        // second tap would not count from 1 again.
        timer_.reset();
        timer_.start();
        status("timer running");
    });
    wire("buttons.dialogBtn", [this, &sv] {
        sv.dialogs->yesNo("EXIT?", "Are you sure you want to exit?", "YES", "NO",
                          guard([this](const std::string& label) { status("dialog " + label); }));
    });
    wire("buttons.alertBtn", [this, &sv] {
        sv.dialogs->alert("Notice", "Saved.", "OK",
                          guard([this](const std::string& label) { status("alert " + label); }));
    });
    wire("buttons.webBtn", [this, &sv] {
        static_cast<void>(this);
        sv.webView->show("http://127.0.0.1:8080/get/korvex/webviewleaderboard/alltime/" +
                             formatNumber(*record_.number("balance")) + "/" + sv.ads->deviceId(),
                         Rect{0, 0, 970, 670});
    });
    wire("buttons.postBtn", [this, &sv] {
        sv.http->postForm("http://127.0.0.1:8080/post/korvex/score/",
                          {{"status", "postScore"},
                           {"deviceID", sv.ads->deviceId()},
                           {"score", formatNumber(*record_.number("balance"))}},
                          guard([this](const Http::Response& r) { status("http " + std::to_string(r.status)); }));
    });
    wire("buttons.openBtn", [&sv] { sv.http->openBrowser("https://example.invalid/store/velmora"); });
    wire("buttons.rollBtn", [this, &rt] { status("roll " + formatNumber(rt.rules().next())); });
    // showBalance is copied into the handler because the local one ends with this method.
    wire("buttons.saveBtn", [this, showBalance] {
        record_.set("balance", *record_.number("balance") + 100);
        record_.set("lastPlayed", runtime().dateTime());
        record_.save();
        showBalance();
    });
    wire("buttons.notifyBtn", [&sv, &rt] {
        sv.notifications->scheduleRepeating(1234, DateTime{rt.dateTime().ms + 3600000}, 3600000, "Hourly bonus",
                                            "Your bonus is ready!");
    });
    wire("buttons.videoBtn", [this, &sv] {
        // Without a ready video the tap only requests one, and a later tap can show it.
        if (sv.ads->rewardedVideoReady())
            sv.ads->showRewardedVideo();
        else {
            sv.ads->loadRewardedVideo("test-video");
            status("video not ready");
        }
    });
    wire("buttons.clockBtn", [this, &rt] { status(formatIso(rt.dateTime())); });
    wire("buttons.lampBtn", [this] {
        auto& lamp = screen_->find("lamp");
        if (lamp.playing())
            lamp.gotoAndStop("off");
        else
            lamp.play();
    });
    wire("buttons.interBtn", [&sv] { sv.ads->showInterstitial(); });
    for (const char* b : {"buttons.hiddenBtn", "buttons.disabledBtn", "buttons.coveredBtn"}) {
        std::string name = b;
        // The status names the button whose handler ran; if it doesn't change after a tap, the tap
        // reached none of these three.
        wire(b, [this, name] { status("tapped " + name); });
    }
}

}  // namespace vel

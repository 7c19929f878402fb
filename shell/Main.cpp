// The game's root: its construction (the player record, lifecycle, notifications, social SDK),
// start-up, the back key and exit dialog, and the run's sound switch. Navigation between splash,
// lobby and machine is in Navigation.cpp, the player record's repair in PlayerRecord.cpp, and the
// game-wide overlays and flows each in a file named after it (SettingsPage.cpp, RatePrompt.cpp,
// LeaderBoard.cpp, RewardedDoubling.cpp, LowCreditGift.cpp, HourlyBonus.cpp), the ad hooks in AdHooks.cpp.
#include "shell/Main.h"

#include "engine/Keys.h"
#include "engine/MachineScreen.h"
#include "engine/PendingPlay.h"
#include "platform/NumberFormat.h"
#include "shell/Music.h"
#include "shell/SaveNotice.h"

#ifndef VELMORA_FACEBOOK_APP_ID
#define VELMORA_FACEBOOK_APP_ID "100000000000000"
#endif

namespace {

constexpr double kStartBalance = 5000;

}  // namespace

Main::Main(vel::Runtime& rt) : vel::DisplayObject(rt, "Main"), doubling_(rt) {
    const auto& s = rt.services();
    // The player record.
    record_ = s.store ? s.store->open(PlayerRecord::kName) : vel::Record(nullptr, PlayerRecord::kName);
    if (s.store) wireSaveNotice(*this, *s.store);  // a failed save: the player is told once
    music_ = std::make_unique<musicPlayer>(rt);
    rt.setTapSound("buttonTapSnd");  // every control sounds as it is tapped

    // The app's lifecycle.
    if (s.lifecycle) {
        s.lifecycle->onActivate = guard([this] { handleActivate(); });
        s.lifecycle->onDeactivate = guard([this] { handleDeactivate(); });
        s.lifecycle->onKeyDown = guard([this](const std::string& key) { handleKeys(key); });
    }

    // Notifications (and with them the native dialogs).
    if (s.notifications && s.notifications->supported()) {
        notificationsAvailable_ = true;
        s.notifications->initialize();
        s.notifications->registerApp();
        s.notifications->onReceived = guard([this](int) { onNotification(); });
        s.notifications->onResumed = guard([this](int) { onNotification(); });
    } else {
        log("local notifications are not supported on this device");
    }
    dialogsAvailable_ = s.dialogs && s.dialogs->supported();
    if (!dialogsAvailable_) log("native dialogs are not supported on this device");

    // The social SDK.
    if (s.social && s.social->supported())
        s.social->initialize();
    else
        log("the social SDK is not supported on this device");
}

Main::~Main() = default;

void Main::log(const std::string& line) {
    if (auto* l = runtime().services().log) l->line(line);
}

// ------------------------------------------------------------------------------------------------
// Start-up

void Main::onAddedToStage() {
    if (setUp_) return;
    setUp_ = true;
    meOnStage();
}

void Main::meOnStage() {
    // Full screen with exact-fit scaling is the backend's stage (1708 x 960 stretched to the
    // screen); nothing to do here.
    // A damaged record is mended before the start-up defaults run.
    if (player().repair([this](const std::string& l) { log(l); })) saveRecord();
    hourlyBonus_.creditPendingBonus();  // an hourly collect the last run did not finish counting
    // A play the last run did not finish is paid now, before the lobby (engine/PendingPlay.h).
    playPaidNotice_ =
        settlePendingPlay(record_, runtime().services().ledger, [this](const std::string& l) { log(l); }).notice();

    // A record with no diamond count, or less than one diamond, holds 0.
    auto diamond = progress().storedDiamonds();
    if (!diamond || *diamond < 1) {
        progress().setDiamonds(0.0);
        saveRecord();
    }
    addSplashScreen();
    // A record with no balance, or a spent one, starts again from kStartBalance.
    auto balance = record_.number(PlayerCredits::kBalanceKey);
    if (!balance || *balance <= 0) {
        credits().add("startBalance", kStartBalance - balance.value_or(0));
        saveRecord();
    }
    player().countStart();
    saveRecord();

    ads_.start();

    // Facebook support of the social SDK.
    const auto& s = runtime().services();
    if (s.social && s.social->supported() && s.social->facebookSupported())
        s.social->initFacebook(VELMORA_FACEBOOK_APP_ID, "");
}

// ------------------------------------------------------------------------------------------------
// Activation, deactivation, back key

void Main::handleActivate() {
    const auto& s = runtime().services();
    if (s.lifecycle) s.lifecycle->keepAwake(true);
    if (sound_ == Sound::On && s.audio) s.audio->setVolume(1);
}

void Main::handleDeactivate() {
    // A hidden page plays no autospin on unseen.
    if (machinePage_) machinePage_->disableAutoSpin();
    const auto& s = runtime().services();
    if (s.lifecycle) s.lifecycle->keepAwake(false);
    if (s.audio) s.audio->setVolume(0);
}

void Main::handleKeys(const std::string& key) {
    // Only these are the back key; on a machine the play keys act as taps (engine/Keys.cpp), and
    // every other key does nothing.
    if (key != "back" && key != "Escape" && key != "Backspace") {
        if (machinePage_ && place_ == Place::Machine) pressMachineKey(*machinePage_, key);
        return;
    }
    if (leaderBoard_.isOpen()) {
        removeLeaderBoard();
        return;
    }
    if (settingPage_) {
        removeSettingPage();
        return;
    }
    if (place_ == Place::Lobby) {
        openExitDialog();
        return;
    }
    gotoLobby();
}

void Main::openExitDialog() {
    // One dialog at a time: a second back key while it is up changes nothing.
    if (exitDialogOpen_ || !dialogsAvailable_) return;
    exitDialogOpen_ = true;
    runtime().services().dialogs->yesNo("EXIT?", "Are you sure you want to exit?", "YES", "NO",
                                        guard([this](const std::string& label) { onExitDialog(label); }));
}

void Main::onExitDialog(const std::string& label) {
    exitDialogOpen_ = false;
    if (label != "YES") return;
    if (auto* lc = runtime().services().lifecycle) lc->terminate();
}

// ------------------------------------------------------------------------------------------------
// Sound switch and notification arrival

void Main::changeSoundStatus() {
    const bool turnOff = sound_ == Sound::On;
    sound_ = turnOff ? Sound::Off : Sound::On;
    if (auto* a = runtime().services().audio) a->setVolume(turnOff ? 0 : 1);
    const int state = turnOff ? 2 : 1;
    if (machinePage_ && machinePage_->ui().soundOnOff) machinePage_->ui().soundOnOff->gotoAndStop(state);
    if (settingPage_)
        if (auto* b = settingPage_->tryFind("soundOnOff")) b->gotoAndStop(state);
}

void Main::onNotification() {
    if (auto* n = runtime().services().notifications) n->cancel(DAILY_NOTIFICATION_ID);
}

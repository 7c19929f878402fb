#include "shell/Main.h"
#include "platform/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "engine/MachineScreen.h"
#include "machines/Catalogue.h"
#include "machines/Levels.h"
#include "shell/Lobby.h"
#include "shell/SplashScreen.h"

#ifndef VELMORA_FACEBOOK_APP_ID
#define VELMORA_FACEBOOK_APP_ID "100000000000000"
#endif

namespace {

constexpr const char* kRecordName = "myScoresObject";
constexpr double kSplashMs = 4000;
constexpr double kStartBalance = 5000;

// A stored number that may have been written as text by an older or damaged record.
std::optional<double> numberFromText(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    while (end && *end == ' ') ++end;
    if (!end || *end != '\0') return std::nullopt;
    return v;
}

} // namespace

Main::Main(vel::Runtime& rt)
    : vel::DisplayObject(rt, "Main"), doubleCountTimer(rt, 1000, 0), timerLeft(rt, 1000, 0) {
    const auto& s = rt.services();
    // 1. The player record.
    record_ = s.store ? s.store->open(kRecordName) : vel::Record(nullptr, kRecordName);

    // 2. The app's lifecycle.
    if (s.lifecycle) {
        s.lifecycle->onActivate = guard([this] { handleActivate(); });
        s.lifecycle->onDeactivate = guard([this] { handleDeactivate(); });
        s.lifecycle->onKeyDown = guard([this](const std::string& key) { handleKeys(key); });
    }

    // 3. Notifications (and with them the native dialogs).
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

    // 4. The social SDK.
    if (s.social && s.social->supported())
        s.social->initialize();
    else
        log("the social SDK is not supported on this device");
}

Main::~Main() = default;

void Main::log(const std::string& line) {
    if (auto* l = runtime().services().log) l->line(line);
}

void Main::saveRecord() { record_.save(); }

// ------------------------------------------------------------------------------------------------
// Start-up

void Main::onAddedToStage() {
    if (setUp_) return;
    setUp_ = true;
    meOnStage();
}

void Main::meOnStage() {
    // 5. Full screen with exact-fit scaling is the backend's stage (1708 x 960 stretched to the
    //    screen); nothing to do here.
    repairRecord();

    // 6. Diamonds.
    auto diamond = record_.number("diamond");
    if (!diamond || *diamond < 1) {
        record_.set("diamond", 0.0);
        saveRecord();
    }
    // 7. The splash.
    addSplashScreen();
    // 8. Balance.
    auto balance = record_.number("balance");
    if (!balance || *balance <= 0) {
        record_.set("balance", kStartBalance);
        saveRecord();
    }
    // 9. Starts after the first.
    auto totalOpen = record_.number("totalOpen");
    record_.set("totalOpen", totalOpen ? *totalOpen + 1 : 0.0);
    saveRecord();

    // 10. The ad manager (adSelector) belongs to the ad issue; until then no ads are requested.

    // 11. Facebook support of the social SDK.
    const auto& s = runtime().services();
    if (s.social && s.social->supported() && s.social->facebookSupported())
        s.social->initFacebook(VELMORA_FACEBOOK_APP_ID, "");
}

// A damaged record (wrong types, impossible values) is brought back to something the game can play
// on before the start-up defaults run. Whole-number keys: a number written as text is read back,
// any other type or a value that is not finite counts as absent (then the defaults apply), and
// fractions are cut to whole values. A level below 1 becomes 1, a negative start count 0; the
// balance and diamond rules of the start-up itself handle the rest. Keys the game does not know
// are left alone.
void Main::repairRecord() {
    bool changed = false;
    auto wholeNumber = [&](const char* key, double lowest, bool clampLow) {
        if (!record_.has(key)) return;
        vel::Value v = record_.get(key);
        std::optional<double> n;
        if (auto* d = std::get_if<double>(&v)) n = *d;
        if (auto* t = std::get_if<std::string>(&v)) n = numberFromText(*t);
        if (!n || !std::isfinite(*n)) {
            log(std::string("record: ") + key + " held " + vel::formatValue(v) + "; dropped");
            record_.erase(key);
            changed = true;
            return;
        }
        double r = std::floor(*n);
        if (clampLow && r < lowest) r = lowest;
        if (!std::holds_alternative<double>(v) || r != *n) {
            log(std::string("record: ") + key + " held " + vel::formatValue(v) + "; now " + vel::formatNumber(r));
            record_.set(key, r);
            changed = true;
        }
    };
    wholeNumber("balance", 0, false);     // 0 or less becomes 5000 below
    wholeNumber("diamond", 0, false);     // below 1 becomes 0 below
    wholeNumber("levelNumber", 1, true);  // a level below 1 would need no diamonds at all
    wholeNumber("totalOpen", 0, true);

    auto dropUnless = [&](const char* key, auto typeTag) {
        using T = decltype(typeTag);
        if (!record_.has(key)) return;
        vel::Value v = record_.get(key);
        if (std::holds_alternative<T>(v)) return;
        // A boolean or date-time stored as text is read back; anything else counts as absent.
        if (auto* t = std::get_if<std::string>(&v)) {
            if constexpr (std::is_same_v<T, bool>) {
                if (*t == "true" || *t == "false") {
                    record_.set(key, *t == "true");
                    changed = true;
                    return;
                }
            }
            if constexpr (std::is_same_v<T, vel::DateTime>) {
                if (auto d = vel::parseIso(*t)) {
                    record_.set(key, *d);
                    changed = true;
                    return;
                }
            }
        }
        log(std::string("record: ") + key + " held " + vel::formatValue(v) + "; dropped");
        record_.erase(key);
        changed = true;
    };
    dropUnless("notificationStatus", bool{});
    dropUnless("lastPlayed", vel::DateTime{});
    dropUnless("ratedStatus", std::string{});
    dropUnless("soundStatus", std::string{});
    if (changed) saveRecord();
}

// ------------------------------------------------------------------------------------------------
// Splash

void Main::addSplashScreen() {
    if (splashPage) return;
    auto splash = std::make_unique<splashScreen>(runtime());
    splashPage = add(std::move(splash));
    splashPage->startLoading();
    splashTimer_ = std::make_unique<vel::Timer>(runtime(), kSplashMs, 1);
    splashTimer_->onTimer = [this] { addLobby(); };
    splashTimer_->start();
}

// ------------------------------------------------------------------------------------------------
// Activation, deactivation, back key

void Main::handleActivate() {
    const auto& s = runtime().services();
    if (s.lifecycle) s.lifecycle->keepAwake(true);
    if (soundStatus == "on" && s.audio) s.audio->setVolume(1);
}

void Main::handleDeactivate() {
    const auto& s = runtime().services();
    if (s.lifecycle) s.lifecycle->keepAwake(false);
    if (s.audio) s.audio->setVolume(0);
}

void Main::handleKeys(const std::string&) {
    if (leaderBoardOn) {
        removeLeaderBoard();
        return;
    }
    if (settingPage) {
        removeSettingPage();
        return;
    }
    if (whatsOpen == "lobby") {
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
// Lobby

std::string Main::formatNumber(double amount) { return vel::formatEnUs(amount); }

void Main::addLobby() {
    // 1. The splash goes.
    if (splashPage) splashPage->removeFromParent();
    splashPage = nullptr;
    // 2.-3. A new lobby.
    whatsOpen = "lobby";
    lobbyPage = add(std::make_unique<lobby>(runtime()));
    lobby& page = *lobbyPage;
    // 4. The hourly bonus shows itself once it knows its state.
    page.hourlyBonusMc->visible = false;
    // 5. Credits.
    page.totalCredits->setText(formatNumber(record_.number("balance").value_or(0)));
    // 6.-7. Tiles by the catalogue; the level is read before updateLevel writes its default.
    const auto level = record_.number("levelNumber");
    for (const vel::CatalogueEntry& row : vel::catalogue()) {
        vel::DisplayObject& tile = page.tile(row.lobbyTile);
        vel::DisplayObject& lock = page.lockOf(row.lobbyTile);
        if (!vel::tileUnlocked(row, level)) {
            tile.onClick = nullptr;
            continue;
        }
        const int machine = row.number();
        tile.onClick = page.guard([this, machine](vel::PointerEvent&) { openMachine(machine); });
        lock.gotoAndStop(2);
    }
    // 8. A stored "off" mutes the lobby.
    if (record_.text("soundStatus").value_or("") == "off") {
        if (auto* a = runtime().services().audio) a->setVolume(0);
    }
    // 9. Hourly bonus.
    checkHourlyBonus();
    // 10. Settings without the lobby button.
    page.settingsBtn->onClick = page.guard([this](vel::PointerEvent&) { openSettingPage(false); });
    // 11. Level display.
    updateLevel();
    // 12. An interstitial for later.
    loadInterAds();
}

void Main::updateLevel() {
    if (!lobbyPage) return;
    lobby& page = *lobbyPage;
    page.levelMask->scaleX = 0;
    if (!record_.has("levelNumber")) {
        record_.set("levelNumber", 1.0);
        saveRecord();
    }
    const double level = record_.number("levelNumber").value_or(1);
    page.levelNumberDisplay->setText(vel::formatNumber(level));
    const double required = vel::levelRequirement(level);
    const double progress = record_.number("diamond").value_or(0) / required;
    // The bar cannot show more than full (a record may hold more diamonds than the level needs
    // until the next count-over raises the level).
    page.levelMask->scaleX = std::clamp(progress, 0.0, 1.0);
}


void Main::openMachine(int machineNumber) {
    if (gameOnePage || !lobbyPage) return;  // a machine is already open (a double tap)
    std::unique_ptr<MachineScreen> screen;
    try {
        screen = makeMachineScreen(*this, machineNumber);
    } catch (const std::exception& e) {
        log("machine " + std::to_string(machineNumber) + " could not be built: " + e.what());
        return;
    }
    if (!screen) {
        log("machine " + std::to_string(machineNumber) + " is not available yet");
        return;
    }
    // 1.-3. The machine replaces the lobby; it sets itself up when it lands on the stage.
    whatsOpen = "machine";
    lobbyPage->removeFromParent();
    lobbyPage = nullptr;
    gameOnePage = add(std::move(screen));
    // 4. The pending interstitial.
    showInterAds();
}

void Main::gotoLobby() {
    if (!gameOnePage || !gameOnePage->lobbyBtn || !gameOnePage->lobbyBtn->input) return;
    // 1. Silence.
    if (auto* a = runtime().services().audio) a->stopAll();
    // 2. The machine goes, with its overlays.
    if (lastMachinePlayed == gameOnePage) lastMachinePlayed = nullptr;
    gameOnePage->removeFromParent();
    gameOnePage = nullptr;
    // 3. Back through the splash; whatsOpen stays "machine" until the lobby opens.
    addSplashScreen();
    // 4. The banner of the machine would be destroyed here by the ad manager (ad issue).
}

// ------------------------------------------------------------------------------------------------
// Sound switch and notification arrival

void Main::changeSoundStatus() {
    const bool turnOff = soundStatus == "on";
    soundStatus = turnOff ? "off" : "on";
    if (auto* a = runtime().services().audio) a->setVolume(turnOff ? 0 : 1);
    const int state = turnOff ? 2 : 1;
    if (gameOnePage && gameOnePage->soundOnOff) gameOnePage->soundOnOff->gotoAndStop(state);
    if (settingPage)
        if (auto* b = settingPage->tryFind("soundOnOff")) b->gotoAndStop(state);
}

void Main::onNotification() {
    if (auto* n = runtime().services().notifications) n->cancel(DAILY_NOTIFICATION_ID);
}

// ------------------------------------------------------------------------------------------------
// Operations of later issues: they exist under their names and do nothing yet.

void Main::openSettingPage(bool) {}
void Main::removeSettingPage() {
    if (settingPage) settingPage->removeFromParent();
    settingPage = nullptr;
}
void Main::showLeaderBoard() {}
void Main::removeLeaderBoard() { leaderBoardOn = false; }
void Main::checkHourlyBonus() {}
void Main::showBanner() {}
void Main::hideBanner() {}
void Main::unHideBanner() {}
void Main::loadInterAds() {}
void Main::showInterAds() {}
void Main::adForMini(bool) {}
void Main::displayIncentivizedAd(double, double, MachineScreen* machine) { lastMachinePlayed = machine; }
void Main::openMessageBox() {}
void Main::openRatePage() {}

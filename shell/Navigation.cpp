// Navigation: the splash, the lobby and its tiles (by the machine catalogue), opening a machine and
// going back to the lobby through the splash.
#include "shell/Main.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/MachineScreen.h"
#include "machines/Catalogue.h"
#include "machines/Levels.h"
#include "platform/NumberFormat.h"
#include "shell/Lobby.h"
#include "shell/LockedTile.h"
#include "shell/Music.h"
#include "shell/SaveNotice.h"
#include "shell/SplashScreen.h"

namespace {

constexpr double kSplashMs = 4000;

}  // namespace

void Main::addSplashScreen() {
    if (splashPage_) return;
    auto splash = std::make_unique<splashScreen>(runtime());
    splashPage_ = add(std::move(splash));
    splashPage_->startLoading();
    splashTimer_ = std::make_unique<vel::Timer>(runtime(), kSplashMs, 1);
    splashTimer_->onTimer = [this] { addLobby(); };
    splashTimer_->start();
}

std::string Main::formatNumber(double amount) { return vel::formatEnUs(amount); }

void Main::addLobby() {
    // The splash goes.
    if (splashPage_) splashPage_->removeFromParent();
    splashPage_ = nullptr;
    // A new lobby.
    place_ = Place::Lobby;
    lobbyPage_ = add(std::make_unique<lobby>(runtime()));
    music_->play("lobbyMusic");
    lobby& page = *lobbyPage_;
    // The hourly bonus shows itself once it knows its state.
    page.hourlyBonusMc->visible = false;
    page.totalCredits->setText(formatNumber(credits().balance()));
    // Tiles by the catalogue; the level is read before updateLevel writes its default.
    const auto level = progress().storedLevel();
    for (const vel::CatalogueEntry& row : vel::catalogue()) {
        vel::DisplayObject& tile = page.tile(row.lobbyTile);
        vel::DisplayObject& lock = page.lockOf(row.lobbyTile);
        if (!vel::tileUnlocked(row, level)) {
            wireLockedTile(page, row.lobbyTile, row.unlockLevel);
            continue;
        }
        const int machine = row.number();
        tile.onClick = page.guard([this, machine](vel::PointerEvent&) { openMachine(machine); });
        lock.gotoAndStop(2);
    }
    // A stored "off" mutes the lobby.
    if (player().soundStoredOff()) {
        if (auto* a = runtime().services().audio) a->setVolume(0);
    }
    hourlyBonus_.checkHourlyBonus();
    // Settings without the lobby button.
    page.settingsBtn->onClick = page.guard([this](vel::PointerEvent&) { openSettingPage(false); });
    updateLevel();
    // An interstitial is prepared now; it shows when a machine opens.
    loadInterAds();
    // What this start paid for the last run's play, told once.
    if (!playPaidNotice_.empty()) showPlayPaidNotice(*this, std::exchange(playPaidNotice_, std::string()));
    // A house ad tapped on the machine just left opens its machine now.
    followPromotion();
}

void Main::updateLevel() {
    if (!lobbyPage_) return;
    lobby& page = *lobbyPage_;
    page.levelMask->scaleX = 0;
    if (!progress().hasLevel()) {
        progress().setLevel(1.0);
        saveRecord();
    }
    const double level = progress().level();
    page.levelNumberDisplay->setText(vel::formatNumber(level));
    const double required = vel::levelRequirement(level);
    const double filled = progress().diamonds() / required;
    // The bar cannot show more than full (a record may hold more diamonds than the level needs
    // until the next count-over raises the level).
    page.levelMask->scaleX = std::clamp(filled, 0.0, 1.0);
    if (auto* figures = page.tryFind("levelBarText"))
        figures->setText(formatNumber(progress().diamonds()) + " / " + formatNumber(required));
}

void Main::openMachine(int machineNumber) {
    if (machinePage_ || !lobbyPage_) return;  // a machine is already open (a double tap)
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
    // The machine replaces the lobby; it sets itself up when it lands on the stage.
    place_ = Place::Machine;
    lobbyPage_->removeFromParent();
    lobbyPage_ = nullptr;
    machinePage_ = add(std::move(screen));
    ads_.machineOpened(machineNumber, runtime().now());
    music_->play("machineMusic");
    // The interstitial the lobby prepared.
    showInterAds();
}

bool Main::canLeaveMachine() const {
    return machinePage_ && machinePage_->ui().lobbyBtn && machinePage_->ui().lobbyBtn->input;
}

void Main::gotoLobby() {
    if (!canLeaveMachine()) return;
    if (auto* a = runtime().services().audio) a->stopAll();
    // The machine goes, with its overlays.
    doubling_.machineClosed(machinePage_);
    ratePrompt_.machineLeft();  // an open prompt goes with the machine, not beneath the lobby
    machinePage_->removeFromParent();
    machinePage_ = nullptr;
    // Back through the splash; the place stays the machine until the lobby opens.
    addSplashScreen();
    // The banner is the machines' only (never in the lobby).
    ads_.removeBanner();
}

// A house ad's tap on an open machine is followed as a lobby tile would be.
void Main::onPromotionTapped(int machine) {
    if (ads_.promotionTapped(machine)) followPromotion();
}

// From the lobby the machine opens at once; from a machine only once its controls are live and no
// prompt is up (controlsLive tries again), then through the lobby.
void Main::followPromotion() {
    const int n = ads_.promotedMachine();
    if (!n) return;
    if (machinePage_) {
        if (machinePage_->definition().number == n) {
            ads_.promotionFollowed();
            return;
        }
        if (!canLeaveMachine() || !promptMayOpen() || ratePrompt_.isOpen() || leaderBoard_.isOpen()) return;
        if (settingPage_) removeSettingPage();
        gotoLobby();  // the new lobby opens it (addLobby)
        return;
    }
    if (lobbyPage_) {
        ads_.promotionFollowed();
        openMachine(n);
    }
}

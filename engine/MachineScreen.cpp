// The machine screen's construction and set-up, its access to the record and the services, and the
// screen factory. The spin cycle, controls, settlement and levels each have a file of their own
// (SpinCycle.cpp, Controls.cpp, Settlement.cpp, Levels.cpp).
#include "engine/MachineScreen.h"

#include <cmath>
#include <string>
#include <unordered_set>

#include "engine/AutoSpin.h"
#include "engine/MachineArt.h"
#include "engine/screens/nudgeScreen.h"
#include "machines/Catalogue.h"
#include "machines/Levels.h"
#include "machines/Machines.h"
#include "machines/SpinTimeline.h"
#include "platform/NumberFormat.h"
#include "platform/Runtime.h"

namespace {

// Every machine screen alive, so an element can be told to be one without RTTI (the web module is
// built without it to keep its download small).
std::unordered_set<const vel::DisplayObject*>& liveScreens() {
    static std::unordered_set<const vel::DisplayObject*> screens;
    return screens;
}

constexpr double kReelWindowTop = 65;
constexpr double kReelWindowHeight = 490;

const char* const kReelNames[3] = {"reel1", "reel2", "reel3"};

}  // namespace

// ---- text formats ----------------------------------------------------------------------------------

std::string MachineScreen::formatNumber(double amount) { return vel::formatEnUs(amount); }

std::string MachineScreen::formatBet(double bet) { return vel::formatNumber(bet); }

// ---- construction and set-up -------------------------------------------------------------------

MachineScreen::MachineScreen(MachineHost& host, const vel::MachineDefinition& def)
    : vel::DisplayObject(host.hostRuntime(), std::string(def.screen)), host_(host), def_(def) {
    const std::string screen(def.screen);
    runtime().loadLayoutInto(*this, screen,
                             machineScreenLayout(runtime().layoutDocument(screen), def,
                                                 [this](const std::string& s) -> const nlohmann::json& {
                                                     return runtime().layoutDocument(s);
                                                 }));
    auto el = [this](const char* path) { return &find(path); };
    ui_.buttonCont.group = el("buttonCont");
    ui_.buttonCont.spinBtn = el("buttonCont.spinBtn");
    ui_.buttonCont.spinStopBtn = el("buttonCont.spinStopBtn");
    ui_.buttonCont.betOneBtn = el("buttonCont.betOneBtn");
    ui_.buttonCont.betOneMinusBtn = el("buttonCont.betOneMinusBtn");
    ui_.buttonCont.betMaxBtn = el("buttonCont.betMaxBtn");
    ui_.buttonCont.settingBtn = el("buttonCont.settingBtn");
    ui_.buttonCont.videoBtn = el("buttonCont.videoBtn");
    ui_.buttonCont.leaderBoardBtn = el("buttonCont.leaderBoardBtn");
    ui_.lobbyBtn = el("lobbyBtn");
    ui_.soundOnOff = el("soundOnOff");
    ui_.timerDisp = el("timerDisp");
    ui_.doubleTimeLeftText = el("timerDisp.doubleTimeLeftText");
    ui_.settingBtn = el("settingBtn");
    for (int i = 0; i < 3; ++i) {
        std::string n = std::to_string(i + 1);
        ui_.reels[i] = el(kReelNames[i]);
        ui_.jackpotLight[i] = el(("jackpotLight" + n).c_str());
        ui_.animation[i] = el(("animation" + n).c_str());
        ui_.jackpotWinLight[i] = el(("jackpotWinLight" + n).c_str());
    }
    ui_.fastSpinLight = el("fastSpinLight");
    ui_.logs = el("logs");
    ui_.winText = el("winText");
    ui_.creditText = el("creditText");
    ui_.betText = el("betText");
    ui_.singleMulVal = el("singleMulVal");
    ui_.winBoxAnim = el("winBoxAnim");
    ui_.DONbtn = el("DONbtn");
    ui_.levelNumberDisplay = el("levelNumberDisplay");
    ui_.levelBar = el("levelBar");
    ui_.levelMask = el("levelBar.levelMask");
    ui_.hundredXImg = el("hundredXImg");
    ui_.wheel = el("wheel");
    ui_.wheelLight = el("wheelLight");
    labelWheel(*ui_.wheel, def);
    for (size_t i = 0; i < 12; ++i) {
        spinPosArray[i] = def.wheelAngles[i];
        spinWinArray[i] = def.wheelPrizes[i];
    }
    autoSpin_ = std::make_unique<AutoSpin>(*this);
    liveScreens().insert(this);
}

MachineScreen* MachineScreen::of(vel::DisplayObject* e) {
    return e && liveScreens().count(e) ? static_cast<MachineScreen*>(e) : nullptr;
}

MachineScreen::~MachineScreen() {
    liveScreens().erase(this);
    // The held sounds belong to this screen; a screen that is gone plays nothing on.
    if (winCountChannel) {
        winCountChannel->onComplete = nullptr;
        winCountChannel->stop();
    }
}

void MachineScreen::onAddedToStage() {
    if (setUp_) return;
    setUp_ = true;
    meOnStage();
}

void MachineScreen::meOnStage() {
    // The stage is the fixed design stage, stretched to fit.
    measureAspect(vel::kStageWidth, vel::kStageHeight);

    // Reel windows: the reel's x and width, y 65, 490 high, repeating the strip every
    // (top stop + 1) symbols.
    for (auto* r : ui_.reels) {
        vel::Rect b = r->localBounds();
        double left = r->x + b.x * r->scaleX;
        double period = 200.0 * (def_.topStop + 1) * std::fabs(r->scaleY);
        r->setWrapWindow({left, kReelWindowTop, b.width * std::fabs(r->scaleX), kReelWindowHeight}, period);
    }

    // Controls.
    auto on = [this](vel::DisplayObject* e, auto fn) {
        e->onClick = guard([this, fn](vel::PointerEvent&) { fn(this); });
    };
    on(ui_.buttonCont.spinBtn, [](MachineScreen* s) { s->moveReel(); });
    on(ui_.buttonCont.spinStopBtn, [](MachineScreen* s) { s->disableAutoSpin(); });
    on(ui_.buttonCont.betOneMinusBtn, [](MachineScreen* s) { s->alterBet("betOneMinusBtn"); });
    on(ui_.buttonCont.betOneBtn, [](MachineScreen* s) { s->alterBet("betOneBtn"); });
    on(ui_.buttonCont.betMaxBtn, [](MachineScreen* s) { s->maxAndSpin(); });
    on(ui_.buttonCont.settingBtn, [](MachineScreen* s) { s->openPayChart(); });
    on(ui_.buttonCont.videoBtn, [](MachineScreen* s) { s->showVideo(); });
    on(ui_.buttonCont.leaderBoardBtn, [](MachineScreen* s) { s->host_.showLeaderBoard(); });
    on(ui_.settingBtn, [](MachineScreen* s) { s->openSettingPage(); });
    on(ui_.soundOnOff, [](MachineScreen* s) { s->host_.changeSoundStatus(); });
    // Every machine's house button leads to the lobby (the shell refuses while it is disabled).
    on(ui_.lobbyBtn, [](MachineScreen* s) { s->host_.gotoLobby(); });
    autoSpin_->wire();
    // The sound switch shows the current setting from the start.
    if (host_.soundOff() && ui_.soundOnOff->numStates() >= 2) ui_.soundOnOff->gotoAndStop(2);

    // Texts.
    ui_.betText->setText(formatBet(betMoney));
    ui_.creditText->setText(formatNumber(balance()));
    ui_.winText->setText("0");

    // Double or nothing.
    ui_.DONbtn->visible = false;
    on(ui_.DONbtn, [](MachineScreen* s) { s->openDonGame(); });

    // Highlights.
    setAnimationsEmpty();

    // Banner.
    host_.showBanner();

    // Layout test buttons (optional in a layout).
    for (const char* n : {"capabilities", "stageHeight", "reset"})
        if (auto* b = tryFind(n)) {
            std::string name = n;
            b->onClick = guard([this, name](vel::PointerEvent&) { alterLayout(name); });
        }

    // Lights and the doubling countdown.
    for (auto* l : ui_.jackpotLight) l->visible = false;
    ui_.fastSpinLight->stop();
    ui_.fastSpinLight->visible = false;
    ui_.timerDisp->visible = false;

    // The endless pulse of the 100X badge.
    const vel::SpinTimeline& T = vel::kSpinTimeline;
    vel::TweenProps pulse;
    pulse.scaleX = T.badgePulseScale;
    pulse.scaleY = T.badgePulseScale;
    ui_.hundredXImg->tween(T.badgePulseS, pulse, {.repeat = -1, .yoyo = true});

    // Level and bar, without ui_.animation (may level up at once).
    diamondRequired = vel::levelRequirement(progress().level());
    updateLevel(false);

    // Wheel light and jackpot lights.
    ui_.wheelLight->visible = false;
    for (auto* l : ui_.jackpotWinLight) {
        l->stop();
        l->visible = false;
    }
}

// ---- record and services -----------------------------------------------------------------------

double MachineScreen::balance() const { return credits().balance(); }

PlayerCredits MachineScreen::credits() const { return {host_.record(), runtime().services().ledger}; }

void MachineScreen::saveRecord() { host_.record().save(); }

void MachineScreen::play(const std::string& sound) {
    if (auto* a = runtime().services().audio) a->play(sound);
}

// ---- the machines ------------------------------------------------------------------------------

std::unique_ptr<MachineScreen> makeMachineScreen(MachineHost& host, int machineNumber) {
    const vel::CatalogueEntry* entry = vel::catalogueEntry(machineNumber);
    if (!entry) return nullptr;
    const vel::MachineDefinition& def = *entry->definition;
    if (def.hasNudges) return std::make_unique<nudgeScreen>(host, def);
    return std::make_unique<MachineScreen>(host, def);
}

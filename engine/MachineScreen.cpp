#include "engine/MachineScreen.h"
#include "platform/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/LevelUpMsg.h"
#include "engine/screens/catalogueScreens.h"  // NOTE(catalogue)
#include "engine/wheel/spinWheel.h"           // NOTE(catalogue)
#include "machines/Catalogue.h"
#include "machines/Levels.h"
#include "machines/Machines.h"
#include "platform/Runtime.h"

namespace {

constexpr double kReelWindowTop = 65;
constexpr double kReelWindowHeight = 490;
constexpr double kOvershoot = 15;
constexpr double kScrollSpeedPx = 5000;  // per 2 s
constexpr double kFastSpinPx = 20000;    // per 5 s
constexpr vel::Rgb kWhite = 0xFFFFFF;
constexpr vel::Rgb kLevelCyan = 1048575;  // 0x0FFFFF

const char* const kReelNames[3] = {"reel1", "reel2", "reel3"};

bool wholeNumber(double v) { return std::isfinite(v) && std::floor(v) == v; }

} // namespace

// ---- pure helpers ----------------------------------------------------------------------------------

std::string MachineScreen::formatNumber(double amount) { return vel::formatEnUs(amount); }

std::string MachineScreen::formatBet(double bet) { return vel::formatNumber(bet); }

double MachineScreen::diamondsForBet(double bet) {
    static constexpr double bounds[] = {50, 100, 500, 1000, 5000, 10000, 25000, 50000, 100000, 150000, 250000};
    for (size_t i = 0; i < std::size(bounds); ++i)
        if (bet < bounds[i]) return double(i + 1);
    return 12;
}

double MachineScreen::lowerBetFor(double balance) {
    for (size_t i = 0; i + 1 < kBetArray.size(); ++i)
        if (kBetArray[i + 1] > balance) return kBetArray[i];
    return kBetArray.back();
}

double MachineScreen::maxBetBelow(double balance, double current) {
    double bet = current;
    for (double rung : kBetArray)
        if (rung < balance) bet = rung;
    return bet;
}

// ---- construction and set-up -------------------------------------------------------------------

MachineScreen::MachineScreen(MachineHost& host, const vel::MachineDefinition& def)
    : vel::DisplayObject(host.hostRuntime(), std::string(def.screen)), host_(host), def_(def) {
    runtime().loadLayoutInto(*this, std::string(def.screen));
    auto el = [this](const char* path) { return &find(path); };
    buttonCont.group = el("buttonCont");
    buttonCont.spinBtn = el("buttonCont.spinBtn");
    buttonCont.spinStopBtn = el("buttonCont.spinStopBtn");
    buttonCont.betOneBtn = el("buttonCont.betOneBtn");
    buttonCont.betOneMinusBtn = el("buttonCont.betOneMinusBtn");
    buttonCont.betMaxBtn = el("buttonCont.betMaxBtn");
    buttonCont.settingBtn = el("buttonCont.settingBtn");
    buttonCont.videoBtn = el("buttonCont.videoBtn");
    buttonCont.leaderBoardBtn = el("buttonCont.leaderBoardBtn");
    lobbyBtn = el("lobbyBtn");
    soundOnOff = el("soundOnOff");
    timerDisp = el("timerDisp");
    doubleTimeLeftText = el("timerDisp.doubleTimeLeftText");
    settingBtn = el("settingBtn");
    for (int i = 0; i < 3; ++i) {
        std::string n = std::to_string(i + 1);
        reels[i] = el(kReelNames[i]);
        jackpotLight[i] = el(("jackpotLight" + n).c_str());
        animation[i] = el(("animation" + n).c_str());
        jackpotWinLight[i] = el(("jackpotWinLight" + n).c_str());
    }
    fastSpinLight = el("fastSpinLight");
    logs = el("logs");
    winText = el("winText");
    creditText = el("creditText");
    betText = el("betText");
    singleMulVal = el("singleMulVal");
    winBoxAnim = el("winBoxAnim");
    DONbtn = el("DONbtn");
    levelNumberDisplay = el("levelNumberDisplay");
    levelBar = el("levelBar");
    levelMask = el("levelBar.levelMask");
    hundredXImg = el("hundredXImg");
    wheel = el("wheel");
    wheelLight = el("wheelLight");
    for (size_t i = 0; i < 12; ++i) {
        spinPosArray[i] = def.wheelAngles[i];
        spinWinArray[i] = def.wheelPrizes[i];
    }
}

MachineScreen::~MachineScreen() {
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
    // 1. The stage is the fixed design stage, stretched to fit.
    aspect = def_.invertedAspect ? vel::kStageHeight / vel::kStageWidth : vel::kStageWidth / vel::kStageHeight;

    // 2. Reel windows: the reel's x and width, y 65, 490 high, repeating the strip every
    //    (top stop + 1) symbols.
    for (auto* r : reels) {
        vel::Rect b = r->localBounds();
        double left = r->x + b.x * r->scaleX;
        double period = 200.0 * (def_.topStop + 1) * std::fabs(r->scaleY);
        r->setWrapWindow({left, kReelWindowTop, b.width * std::fabs(r->scaleX), kReelWindowHeight}, period);
    }

    // 3. Controls.
    auto on = [this](vel::DisplayObject* e, auto fn) {
        e->onClick = guard([this, fn](vel::PointerEvent&) { fn(this); });
    };
    on(buttonCont.spinBtn, [](MachineScreen* s) { s->moveReel(); });
    on(buttonCont.spinStopBtn, [](MachineScreen* s) { s->disableAutoSpin(); });
    on(buttonCont.betOneMinusBtn, [](MachineScreen* s) { s->alterBet("betOneMinusBtn"); });
    on(buttonCont.betOneBtn, [](MachineScreen* s) { s->alterBet("betOneBtn"); });
    on(buttonCont.betMaxBtn, [](MachineScreen* s) { s->maxAndSpin(); });
    on(buttonCont.settingBtn, [](MachineScreen* s) { s->openPayChart(); });
    on(buttonCont.videoBtn, [](MachineScreen* s) { s->showVideo(); });
    on(buttonCont.leaderBoardBtn, [](MachineScreen* s) { s->host_.showLeaderBoard(); });
    on(settingBtn, [](MachineScreen* s) { s->openSettingPage(); });
    on(soundOnOff, [](MachineScreen* s) { s->host_.changeSoundStatus(); });
    // Every machine's house button leads to the lobby (the shell refuses while it is disabled).
    on(lobbyBtn, [](MachineScreen* s) { s->host_.gotoLobby(); });
    // The sound switch shows the current setting from the start.
    if (host_.soundOff() && soundOnOff->numStates() >= 2) soundOnOff->gotoAndStop(2);

    // 4. Texts.
    betText->setText(formatBet(betMoney));
    creditText->setText(formatNumber(balance()));
    winText->setText("0");

    // 5. Double or nothing.
    DONbtn->visible = false;
    on(DONbtn, [](MachineScreen* s) { s->openDonGame(); });

    // 6. Highlights.
    setAnimationsEmpty();

    // 7. Banner.
    host_.showBanner();

    // 8. Layout test buttons (optional in a layout).
    for (const char* n : {"capabilities", "stageHeight", "reset"})
        if (auto* b = tryFind(n)) {
            std::string name = n;
            b->onClick = guard([this, name](vel::PointerEvent&) { alterLayout(name); });
        }

    // 9. Lights and the doubling countdown.
    for (auto* l : jackpotLight) l->visible = false;
    fastSpinLight->stop();
    fastSpinLight->visible = false;
    timerDisp->visible = false;

    // 10. The endless pulse of the 100X badge.
    vel::TweenProps pulse;
    pulse.scaleX = 1.1;
    pulse.scaleY = 1.1;
    hundredXImg->tween(1, pulse, {.repeat = -1, .yoyo = true});

    // 11. Level and bar, without animation (may level up at once).
    diamondRequired = vel::levelRequirement(host_.record().number("levelNumber").value_or(1));
    updateLevel(false);

    // 12. Wheel light and jackpot lights.
    wheelLight->visible = false;
    for (auto* l : jackpotWinLight) {
        l->stop();
        l->visible = false;
    }
}

// ---- record and services -----------------------------------------------------------------------

double MachineScreen::balance() const { return host_.record().number("balance").value_or(0); }

void MachineScreen::setBalance(double b) {
    host_.record().set("balance", b);
    saveRecord();
}

void MachineScreen::saveRecord() { host_.record().save(); }

void MachineScreen::play(const std::string& sound) {
    if (auto* a = runtime().services().audio) a->play(sound);
}

// ---- controls ----------------------------------------------------------------------------------

bool MachineScreen::controlsEnabled() const { return buttonCont.spinBtn->input; }

void MachineScreen::disableButton() {
    for (auto* b : {buttonCont.spinBtn, buttonCont.betOneBtn, buttonCont.betMaxBtn, buttonCont.betOneMinusBtn, lobbyBtn})
        b->input = false;
}

void MachineScreen::enableButton() {
    // A count that ends while reels or the bonus wheel still turn (a level-up reward, the gift) must
    // not hand the controls back: the spin's own count, or the wheel prize's, enables them.
    if (spinning_ || wheelBet > 0 || spinPopUpPage) return;
    for (auto* b : {buttonCont.spinBtn, buttonCont.betOneBtn, buttonCont.betMaxBtn, buttonCont.betOneMinusBtn, lobbyBtn})
        b->input = true;
}

void MachineScreen::alterBet(const std::string& pressedName) {
    if (!controlsEnabled()) return;
    double bal = balance();
    if (pressedName == "betOneBtn") {
        if (betId + 1 >= int(kBetArray.size()))
            betId = 0;
        else if (kBetArray[size_t(betId + 1)] > bal)
            betId = 0;
        else
            ++betId;
    } else if (betId > 0) {
        --betId;
    } else {
        for (size_t i = 0; i < kBetArray.size(); ++i)
            if (kBetArray[i] < bal) betId = int(i);
    }
    betMoney = kBetArray[size_t(betId)];
    betText->setText(formatBet(betMoney));
}

void MachineScreen::maxAndSpin() {
    if (!controlsEnabled()) return;
    betMoney = maxBetBelow(balance(), betMoney);
    betText->setText(formatBet(betMoney));
    moveReel();
}

void MachineScreen::disableAutoSpin() {
    buttonCont.spinStopBtn->visible = false;
    buttonCont.spinBtn->visible = true;
}

void MachineScreen::openSettingPage() { host_.openSettingPage(true); }

void MachineScreen::openPayChart() {
    // The pay chart screens (gameOnePaychart ...) come with the pay-chart viewer.
}

void MachineScreen::closePayChart() {
    if (!payChartPage) return;
    auto* page = payChartPage;
    payChartPage = nullptr;
    page->removeFromParent();
}

void MachineScreen::alterLayout(const std::string& pressedName) {
    if (pressedName == "stageHeight") {
        setHeight(height() * 1.15);
    } else if (pressedName == "capabilities") {
        if (auto* log = runtime().services().log)
            log->line(vel::formatNumber(std::max(height(), double(host_.realHeight()))));
    }
}

void MachineScreen::showVideo() { host_.displayIncentivizedAd(0, 4999, this); }

// ---- spin cycle --------------------------------------------------------------------------------

void MachineScreen::setAnimationsEmpty() {
    for (auto* a : animation) {
        a->killTweens();
        a->visible = false;
        a->gotoAndStop("empty");
    }
}

void MachineScreen::moveReel() {
    if (!controlsEnabled() || spinning_) return;
    // 1. Lower the bet to what the balance covers; betId stays.
    double bal = balance();
    if (bal < betMoney) {
        betMoney = lowerBetFor(bal);
        betText->setText(formatBet(betMoney));
    }
    // 2.-3.
    winMoney = 0;
    winMoneyAnim = 0;
    winText->setText("0");
    setBalance(bal - betMoney);
    spinning_ = true;
    fastSpinActive_ = false;
    // 4. Lights.
    for (auto* l : jackpotLight) l->visible = false;
    fastSpinLight->killTweens();
    fastSpinLight->stop();
    fastSpinLight->visible = false;
    // 5.-6.
    creditText->setText(formatNumber(balance()));
    for (int r = 1; r <= 3; ++r) spinReel(r);
    // 7. Stop timers.
    auto makeStop = [this](int reel, double ms) {
        auto t = std::make_unique<vel::Timer>(runtime(), ms, 1);
        t->onTimer = [this, reel] { finishSpin(reel); };
        t->start();
        return t;
    };
    reel1SpinTime = makeStop(1, 500);
    reel2SpinTime = makeStop(2, 1000);
    reel3SpinTime = makeStop(3, 1500);
    // 8.-9.
    disableButton();
    DONbtn->visible = false;
    setAnimationsEmpty();
    // 10. Spin sound, held where reel 3 cuts it.
    spinChannel.reset();
    if (auto* a = runtime().services().audio) {
        auto ch = a->play(std::string(def_.spinSound));
        if (def_.cutSpinSoundAtReel3) spinChannel = ch;
    }
    // 11. The spin randoms: oddRandom first, then oddWinRandom.
    auto& rules = runtime().rules();
    double rOdd = rules.next();
    double rWin = rules.next();
    spinRandoms_ = vel::drawSpinRandoms(rOdd, rWin);
    oddRandom = spinRandoms_.oddRandom;
    oddWinRandom = spinRandoms_.oddWinRandom;
    // 12.
    winBoxAnim->visible = false;
}

void MachineScreen::spinReel(int reel) {
    if (def_.cutsJackpotAnimationOnSpin) stopJackpotAnimation();
    vel::TweenProps p;
    p.y = vel::by(kScrollSpeedPx);
    reels[reel - 1]->tween(2, p, {.ease = vel::Ease::Linear, .onComplete = guard([this, reel] { spinReel(reel); })});
}

vel::Timer* MachineScreen::stopTimer(int reel) {
    return reel == 1 ? reel1SpinTime.get() : reel == 2 ? reel2SpinTime.get() : reel3SpinTime.get();
}

void MachineScreen::showLanding(int reel, double stop) {
    if (vel::landingLight(def_, reel, stop)) {
        auto* light = jackpotLight[reel - 1];
        light->visible = true;
        runtime().after(200, *this, [light] { light->visible = false; });
        play("bigWinStop");
    } else {
        play("reelStopSnd");
    }
}

void MachineScreen::finishSpin(int reel) {
    vel::DisplayObject* r = reels[reel - 1];
    // 1.-3. Stop scrolling; free draw, then the forced draw.
    r->killTweens();
    double stop = vel::drawReelStop(def_, reel, spinRandoms_, [this] { return runtime().rules().next(); });
    // 4. Diagnostic text.
    if (def_.logsAtReelStops) logs->setText(vel::reelStopLogText(def_, spinRandoms_, reel, stop));
    // 5. Overshoot 15 px in the direction of travel, settle back in 0.2 s.
    double endPos = def_.baseOffset - 200.0 * stop;
    r->y = endPos + kOvershoot;
    vel::TweenProps settle;
    settle.y = endPos;
    r->tween(0.2, settle);
    // 6.-8.
    if (reel == 1) {
        num1 = stop;
        showLanding(1, stop);
    } else if (reel == 2) {
        num2 = stop;
        showLanding(2, stop);
        if (vel::startsFastSpin(def_, num1, num2)) startFastSpin();
    } else {
        num3 = stop;
        if (def_.cutSpinSoundAtReel3 && spinChannel) {
            spinChannel->stop();
            spinChannel.reset();
        }
        showLanding(3, stop);
        // 0.2 s later: evaluation (after the nudge step on machines that have one).
        runtime().after(200, *this, [this] { checkNudge(); });  // NOTE(catalogue): nudge hook
    }
}

void MachineScreen::startFastSpin() {
    fastSpinActive_ = true;
    // 1. Reel 3 races at 4000 px/s, then scrolls on as usual.
    vel::DisplayObject* r = reels[2];
    r->killTweens();
    vel::TweenProps p;
    p.y = vel::by(kFastSpinPx);
    r->tween(5, p, {.ease = vel::Ease::Linear, .onComplete = guard([this] { spinReel(3); })});
    // 2. Reel 3 now stops 3.8 s after reel 2. This runs inside reel 2's timer, never reel 3's.
    reel3SpinTime = std::make_unique<vel::Timer>(runtime(), 3800, 1);
    reel3SpinTime->onTimer = [this] { finishSpin(3); };
    reel3SpinTime->start();
    // 3. The fast-spin light, 3.3 s.
    fastSpinLight->play();
    fastSpinLight->visible = true;
    fastSpinLight->alpha = 1;
    vel::TweenProps a;
    a.alpha = 0.99;
    auto* light = fastSpinLight;
    fastSpinLightTween_ = light->tween(0.3, a, {.repeat = 10, .yoyo = true, .onComplete = guard([light] {
                                                     light->stop();
                                                     light->visible = false;
                                                 })});
    // 4.
    play("fastSpinSnd");
}

void MachineScreen::checkPayout(double stop1, double stop2, double stop3) {
    spinning_ = false;
    lastEvaluation_ = vel::evaluate(def_, {stop1, stop2, stop3});
    const vel::Evaluation& e = lastEvaluation_;
    if (def_.logsAtEvaluation) logs->setText(vel::evaluationLogText(e));
    if (e.jackpotAnimation) animateJackpot();
    double pay = e.pay * betMoney;
    // The win tail.
    if (pay > 0) {
        winBoxAnim->visible = true;
        if (winBoxAnim->numStates() >= 2) {
            winBoxAnim->gotoAndStop(2);
            winBoxAnim->play();
        }
        for (int i = 0; i < 3; ++i) animation[i]->visible = e.highlight[size_t(i)];
        beepSymbol();
        DONbtn->visible = true;
    }
    if (host_.doublingActive()) pay *= 2;
    if (singleMultiplier) {
        pay *= singleMultiplierVal;
        singleMultiplier = false;
    }
    countWin(pay);
    if (pay > 0) replayWin();
}

// ---- win presentation and settlement -----------------------------------------------------------

void MachineScreen::beepSymbol() {
    for (int i = 0; i < 3; ++i) {
        auto* a = animation[i];
        a->alpha = 0;
        double state = lastEvaluation_.highlightState[size_t(i)];
        if (wholeNumber(state) && state >= 1 && state <= double(a->numStates())) a->gotoAndStop(int(state));
        vel::TweenProps p;
        p.alpha = 1;
        vel::TweenOptions o{.delay = 0.2 * i, .repeat = 1, .yoyo = true};
        if (i == 2) o.onComplete = guard([this] { animateFull(); });
        a->tween(0.2, p, std::move(o));
    }
}

void MachineScreen::animateFull() {
    for (auto* a : animation) {
        vel::TweenProps p;
        p.alpha = 1;
        a->tween(0.2, p, {.repeat = 3, .yoyo = true});
    }
}

void MachineScreen::animateJackpot() {
    for (auto* l : jackpotWinLight) {
        l->play();
        l->visible = true;
    }
    runtime().after(3000, *this, [this] { stopJackpotAnimation(); });
}

void MachineScreen::stopJackpotAnimation() {
    for (auto* l : jackpotWinLight) {
        l->stop();
        l->visible = false;
    }
}

void MachineScreen::countWin(double amount) {
    // Credits are whole, non-negative amounts; anything else counts as nothing.
    if (!std::isfinite(amount) || amount < 0) amount = 0;
    winMoney = amount;
    runtime().after(50, *this, [this, amount] {
        winMoneyAnim += std::ceil(amount / 10);
        winText->setText(formatNumber(winMoneyAnim));
        creditText->setText(formatNumber(balance() + winMoneyAnim));
        if (winMoneyAnim < amount)
            countWin(amount);
        else
            countOver(amount);
    });
}

void MachineScreen::countOver(double amount) {
    // 1.-2.
    singleMulVal->setText("");
    checkSpinStreak();
    // 3.-4.
    winMoneyAnim = amount;
    winText->setText(formatNumber(amount));
    setBalance(balance() + amount);
    creditText->setText(formatNumber(balance()));
    // 5.
    if (num3 == def_.wheelTriggerStop) {
        num3 = -1;
        activateSpinWheel();
    } else {
        enableButton();
    }
    // 6.
    if (amount > 0) {
        if (winCountChannel) {
            winCountChannel->onComplete = nullptr;
            winCountChannel->stop();
            winCountChannel.reset();
        }
        play("winEndSnd");
    }
    // 7.-8.
    if (balance() <= 3) host_.openMessageBox();
    totalSpin += 1;
    if (totalSpin == 1) host_.openRatePage();
}

void MachineScreen::replayWin() {
    // One count loop at a time: a loop that nobody holds any more could never be stopped.
    if (winCountChannel) {
        winCountChannel->onComplete = nullptr;
        winCountChannel->stop();
    }
    winCountChannel.reset();
    auto* a = runtime().services().audio;
    if (!a) return;
    winCountChannel = a->play("winCountSnd");
    if (winCountChannel) winCountChannel->onComplete = guard([this] { replayWin(); });
}

void MachineScreen::activateSpinWheel() { spinWheelStart(*this); }  // NOTE(catalogue)

void MachineScreen::spinOver() { spinWheelOver(*this); }  // NOTE(catalogue)

void MachineScreen::openDonGame() {
    // Double or nothing comes with its own issue.
}

void MachineScreen::closeDonGame(double /*prize*/) {
    // Double or nothing comes with its own issue.
}

void MachineScreen::removeSpinWheel(double multiple) { spinWheelPrize(*this, multiple); }  // NOTE(catalogue)

// ---- levels ------------------------------------------------------------------------------------

void MachineScreen::checkSpinStreak() {
    if (host_.addCountOver() % 25 == 0) {
        // Every 25th count-over belongs to the streak mini-game (its own issue): no diamonds.
        return;
    }
    updateDiamond();
}

void MachineScreen::updateDiamond() {
    double d = host_.record().number("diamond").value_or(0) + diamondsForBet(betMoney);
    host_.record().set("diamond", d);
    saveRecord();
    updateLevel(true);
}

void MachineScreen::updateLevel(bool animate) {
    auto& rec = host_.record();
    double diamond = rec.number("diamond").value_or(0);
    double level = rec.number("levelNumber").value_or(1);
    bool levelUp = false;
    // 1. At most one level per call.
    if (diamond >= diamondRequired) {
        diamond -= diamondRequired;
        level += 1;
        rec.set("diamond", diamond);
        rec.set("levelNumber", level);
        shouldOpenLevelUpPage = true;
        levelUp = true;
    }
    // 2.
    saveRecord();
    auto moveBar = [this](double ratio, bool anim) {
        if (anim) {
            vel::TweenProps p;
            p.scaleX = ratio;
            levelMask->tween(3, p, {.ease = vel::Ease::StrongOut});
        } else {
            levelMask->killTweens();
            levelMask->scaleX = ratio;
        }
    };
    if (levelUp) {
        // 3. Full bar, a white flash, then seven cyan blinks; the new level shows after 3.5 s.
        levelMask->killTweens();
        levelMask->scaleX = 1;
        vel::TweenProps white;
        white.tint = kWhite;
        levelBar->tween(1, white);
        vel::TweenProps untint;
        untint.removeTint = true;
        levelBar->tween(0.1, untint, {.delay = 1});
        vel::TweenProps cyan;
        cyan.tint = kLevelCyan;
        levelBar->tween(0.3, cyan, {.delay = 1.1, .repeat = 7, .yoyo = true});
        runtime().after(3500, *this, [this, animate, moveBar] {
            vel::TweenProps clear;
            clear.removeTint = true;
            levelBar->tween(0.1, clear);
            double lvl = host_.record().number("levelNumber").value_or(1);
            levelNumberDisplay->setText(formatBet(lvl));
            diamondRequired = vel::levelRequirement(lvl);
            moveBar(host_.record().number("diamond").value_or(0) / diamondRequired, animate);
        });
        openLevelUpMsg();
        return;
    }
    // 4.
    levelNumberDisplay->setText(formatBet(level));
    moveBar(diamond / diamondRequired, animate);
    if (animate) {
        vel::TweenProps cyan;
        cyan.tint = kLevelCyan;
        levelBar->tween(1, cyan);
        vel::TweenProps untint;
        untint.removeTint = true;
        levelBar->tween(0.1, untint, {.delay = 1});
    }
    diamondRequired = vel::levelRequirement(level);
}

void MachineScreen::openLevelUpMsg() {
    if (!shouldOpenLevelUpPage) return;
    shouldOpenLevelUpPage = false;
    auto msg = std::make_unique<levelUpMsg>(runtime());
    msg->showLevel(host_.record().number("levelNumber").value_or(1));
    levelUpMsg* page = add(std::move(msg));
    levelUpMsgPage = page;
    page->okBtn->onClick = page->guard([this, page](vel::PointerEvent&) { closeLevelUpMsg(page); });
    host_.loadInterAds();
}

void MachineScreen::closeLevelUpMsg() {
    if (levelUpMsgPage) closeLevelUpMsg(levelUpMsgPage);
}

void MachineScreen::closeLevelUpMsg(levelUpMsg* page) {
    // Each message closes itself, so a second level-up before the first is closed pays both.
    page->okBtn->onClick = nullptr;
    if (levelUpMsgPage == page) levelUpMsgPage = nullptr;
    page->removeFromParent();
    winMoney = host_.record().number("levelNumber").value_or(1) * 100;
    disableButton();
    countWin(winMoney);
    host_.showInterAds();
}

// ---- the machines ------------------------------------------------------------------------------

gameOne::gameOne(MachineHost& host) : MachineScreen(host, vel::machineOne) {}
gameFive::gameFive(MachineHost& host) : MachineScreen(host, vel::machineFive) {}

std::unique_ptr<MachineScreen> makeMachineScreen(MachineHost& host, int machineNumber) {
    const vel::CatalogueEntry* entry = vel::catalogueEntry(machineNumber);
    if (!entry) return nullptr;
    switch (machineNumber) {
    case 1: return std::make_unique<gameOne>(host);
    case 5: return std::make_unique<gameFive>(host);
    default:
        if (auto screen = makeCatalogueScreen(host, machineNumber)) return screen;  // NOTE(catalogue)
    }
    // A catalogued machine without a screen class of its own is the shared screen on its definition.
    return std::make_unique<MachineScreen>(host, *entry->definition);
}

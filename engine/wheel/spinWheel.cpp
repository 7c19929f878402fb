#include "engine/wheel/spinWheel.h"

#include "engine/BigWinBurst.h"
#include "engine/BigWinCelebration.h"
#include "engine/LevelUpMsg.h"
#include "engine/MachineScreen.h"
#include "engine/wheel/spinWheelPopUp.h"
#include "platform/Runtime.h"

namespace {

std::shared_ptr<vel::SoundChannel> playSound(vel::Runtime& rt, const char* name) {
    if (auto* a = rt.services().audio) return a->play(name);
    return nullptr;
}

void stopSound(std::shared_ptr<vel::SoundChannel>& ch) {
    if (ch) ch->stop();
    ch.reset();
}

}  // namespace

// ---- the machine screen's wheel ------------------------------------------------------------------

double spinWheelTarget(const MachineScreen& screen, int segment) {
    if (segment < 0 || segment > 11) segment = 0;
    return 360.0 * SpinWheelTiming::kFullTurns + screen.spinPosArray[size_t(segment)];
}

void spinWheelStart(MachineScreen& s) {
    vel::Runtime& rt = s.runtime();
    // The prize is paid at the bet of the spin that triggered the wheel, even if the bet changes
    // while the wheel turns (a level-up reward collected meanwhile hands the controls back).
    s.wheelBet = s.betMoney;
    // Each of the twelve segments with chance 1/12, drawn with the spin that triggered the wheel
    // (its prize is already kept in the record); any other start draws now.
    s.wheelSegment_ = s.decided_.wheel() ? s.decided_.wheelSegment : vel::wheelSegment(rt.rules().next());
    s.decided_.wheelSegment = -1;
    // A wheel always starts from rest at 0 degrees.
    vel::DisplayObject* w = s.ui_.wheel;
    w->killTweens();
    w->rotation = 0;
    // Pulse, then the turn with its sound and the turning light.
    vel::TweenProps pulse;
    pulse.scaleX = SpinWheelTiming::kPulseScale;
    pulse.scaleY = SpinWheelTiming::kPulseScale;
    MachineScreen* screen = &s;
    w->tween(SpinWheelTiming::kPulse, pulse,
             {.ease = vel::Ease::Linear, .repeat = 1, .yoyo = true, .onComplete = s.guard([screen] {
                  vel::TweenProps turn;
                  turn.rotation = spinWheelTarget(*screen, screen->wheelSegment_);
                  screen->ui_.wheel->tween(
                      SpinWheelTiming::kTurn, turn,
                      {.ease = vel::Ease::StrongOut, .onComplete = screen->guard([screen] { screen->spinOver(); })});
                  stopSound(screen->wheelSpinChannel);
                  screen->wheelSpinChannel = playSound(screen->runtime(), "wheelSpinSnd");
                  vel::DisplayObject* light = screen->ui_.wheelLight;
                  light->killTweens();
                  light->visible = true;
                  light->rotation = 0;
                  vel::TweenProps round;
                  round.rotation = 360;
                  light->tween(SpinWheelTiming::kLightTurn, round, {.repeat = -1});
              })});
    // At once: the interstitial is prepared, auto-spin ends, the controls stay locked and the
    // spin that triggered the wheel can no longer be gambled.
    s.host().loadInterAds();
    s.disableAutoSpin();
    // Once the pulse has played in its bay, the wheel turns in the middle of the stage, larger.
    vel::DisplayObject* celebration = s.celebration();
    s.wheelSpotlight().out(s, 2 * SpinWheelTiming::kPulse,
                           {s.levelUpMsgPage, s.miniGamePage, s.congoPage, s.payChartPage, s.DONGamePage, celebration});
    s.disableButton();
    s.ui_.DONbtn->visible = false;
}

void spinWheelOver(MachineScreen& s) {
    stopSound(s.wheelSpinChannel);
    int seg = s.wheelSegment_;
    if (seg < 0 || seg > 11) seg = 0;
    s.removeSpinWheel(s.spinWinArray[size_t(seg)]);
    playSound(s.runtime(), "wheelSpinEndSnd");
    s.ui_.wheelLight->killTweens();
    s.ui_.wheelLight->visible = false;
    markWheelWin(s);
    s.wheelSpotlight().back();
}

void spinWheelPrize(MachineScreen& s, double multiple) {
    // The machine's own wheel pays at the bet it was started with; any other caller (the
    // stand-alone overlay) at the bet of this moment.
    double bet = s.wheelBet > 0 ? s.wheelBet : s.betMoney;
    s.wheelBet = 0;
    double prize = multiple * bet;
    auto popUp = std::make_unique<spinWheelPopUp>(s, prize);
    popUp->showSum(multiple, bet);
    s.spinPopUpPage = s.add(std::move(popUp));
}

// ---- the stand-alone wheel overlay -----------------------------------------------------------------

spinWheel::spinWheel(vel::Runtime& rt) : vel::DisplayObject(rt, "spinWheel") {
    runtime().loadLayoutInto(*this, "spinWheel");
    roller = &find("roller");
    light1 = &find("spinWheelLight.light1");
    wheel = &find("wheel");
    spinWheelBtn = &find("spinWheelBtn");
}

spinWheel::~spinWheel() { stopSound(spinChannel_); }

void spinWheel::onAddedToStage() {
    machine = MachineScreen::of(parent());
    vel::TweenProps round;
    round.rotation = 360;
    roller->rotation = 0;
    roller->tween(kRollerTurn, round, {.ease = vel::Ease::Linear, .repeat = -1});
    vel::TweenProps fade;
    fade.alpha = 0;
    light1->tween(kLightFade, fade, {.ease = vel::Ease::Linear, .repeat = -1, .yoyo = true});
    spinWheelBtn->onClick = guard([this](vel::PointerEvent&) { spinTheWheel(); });
}

void spinWheel::spinTheWheel() {
    segment_ = vel::wheelSegment(runtime().rules().next());
    vel::TweenProps turn;
    turn.rotation = 360.0 * 4 + kAngles[size_t(segment_)];
    wheel->tween(kTurn, turn,
                 {.ease = vel::Ease::BackOut, .overshoot = kOvershoot, .onComplete = guard([this] { spinEnded(); })});
    stopSound(spinChannel_);
    spinChannel_ = playSound(runtime(), "wheelSpinSnd");
}

void spinWheel::spinEnded() {
    stopSound(spinChannel_);
    if (machine) machine->removeSpinWheel(kPrizes[size_t(segment_)]);
    playSound(runtime(), "wheelSpinEndSnd");
}

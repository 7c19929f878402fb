// The machine screen's controls: which of them take input, the bet ladder, max bet and spin, and
// the buttons that hand over to the game around the screen (settings, video, pay chart).
#include "engine/MachineScreen.h"

#include <algorithm>
#include <string_view>

#include "engine/AutoSpin.h"
#include "platform/NumberFormat.h"
#include "platform/Runtime.h"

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

bool MachineScreen::controlsEnabled() const { return ui_.buttonCont.spinBtn->input; }

bool MachineScreen::readyForPrompt() const {
    return controlsEnabled() && !spinning_ && wheelBet <= 0 && !spinPopUpPage && !levelUpMsgPage && !DONGamePage &&
           !miniGamePage && !congoPage;
}

namespace {

// A play control looks the way it acts: while it takes no input it shows its grey "Off" picture
// (ui/spinBtn.svg <-> ui/spinBtnOff.svg). Toggling input goes through here alone.
constexpr std::string_view kOff = "Off.svg";
void setLive(vel::DisplayObject* b, bool live) {
    b->input = live;
    if (!b->picture()) return;
    vel::PictureContent p = *b->picture();
    const bool off = p.image.ends_with(kOff);
    if (live != off || !p.image.ends_with(".svg")) return;  // already looks as it acts
    std::string stem = p.image.substr(0, p.image.size() - (off ? kOff.size() : 4));
    p.image = stem + (live ? ".svg" : std::string(kOff));
    b->setPicture(std::move(p));
}

}  // namespace

void MachineScreen::disableButton() {
    for (auto* b :
         {ui_.buttonCont.spinBtn, ui_.buttonCont.betOneBtn, ui_.buttonCont.betMaxBtn, ui_.buttonCont.betOneMinusBtn})
        setLive(b, false);
    ui_.lobbyBtn->input = false;
}

void MachineScreen::enableButton() {
    // A count that ends while the reels or the bonus wheel still turn (a level-up reward, the gift) must
    // not hand the controls back: the spin's own count, or the wheel prize's, enables them.
    if (spinning_ || wheelBet > 0 || spinPopUpPage) return;
    // Double or nothing holds the controls until the gamble is decided (closeDonGame).
    if (DONGamePage) return;
    for (auto* b :
         {ui_.buttonCont.spinBtn, ui_.buttonCont.betOneBtn, ui_.buttonCont.betMaxBtn, ui_.buttonCont.betOneMinusBtn})
        setLive(b, true);
    ui_.lobbyBtn->input = true;
    host_.controlsLive();
}

void MachineScreen::alterBet(const std::string& pressedName) {
    if (!controlsEnabled()) return;
    double bal = balance();
    if (pressedName == "betOneBtn") {
        if (betRung_ + 1 >= int(kBetArray.size()))
            betRung_ = 0;
        else if (kBetArray[size_t(betRung_ + 1)] > bal)
            betRung_ = 0;
        else
            ++betRung_;
    } else if (betRung_ > 0) {
        --betRung_;
    } else {
        for (size_t i = 0; i < kBetArray.size(); ++i)
            if (kBetArray[i] < bal) betRung_ = int(i);
    }
    betMoney = kBetArray[size_t(betRung_)];
    ui_.betText->setText(formatBet(betMoney));
    play(pressedName == "betOneBtn" ? "betUpSnd" : "betDownSnd");
}

void MachineScreen::maxAndSpin() {
    if (!controlsEnabled()) return;
    betMoney = maxBetBelow(balance(), betMoney);
    ui_.betText->setText(formatBet(betMoney));
    play("maxBetSnd");
    moveReel();
}

void MachineScreen::disableAutoSpin() {
    ui_.buttonCont.spinStopBtn->visible = false;
    ui_.buttonCont.spinBtn->visible = true;
    autoSpin_->halt();
}

void MachineScreen::openSettingPage() { host_.openSettingPage(true); }

void MachineScreen::alterLayout(const std::string& pressedName) {
    if (pressedName == "stageHeight") {
        setHeight(height() * 1.15);
    } else if (pressedName == "capabilities") {
        if (auto* log = runtime().services().log)
            log->line(vel::formatNumber(std::max(height(), double(host_.realHeight()))));
    }
}

void MachineScreen::showVideo() { host_.displayIncentivizedAd(0, 4999, this); }

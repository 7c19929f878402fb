// Double or nothing: the overlay (DONGame) and the machine screen's side of it, opening with the
// stake taken and closing with the prize counted on from the stake.
#include "engine/DONGame.h"

#include <algorithm>
#include <cmath>

#include "engine/MachineScreen.h"
#include "platform/Ledger.h"
#include "platform/Runtime.h"

int DONGame::drawCard(double r) { return std::clamp(int(std::ceil(4 * r)), 1, 4); }

DONGame::DONGame(MachineScreen& screen, double stake)
    : vel::DisplayObject(screen.runtime(), "DONGame"), screen_(&screen) {
    runtime().loadLayoutInto(*this, "DONGame");
    redBtn = &find("redBtn");
    blackBtn = &find("blackBtn");
    cardSet = &find("cardSet");
    currentWin = &find("currentWin");
    possibleWin = &find("possibleWin");
    resultText = &find("resultText");
    veil = &find("veil");
    currentWin->setText(MachineScreen::formatNumber(stake));
    possibleWin->setText(MachineScreen::formatNumber(stake * 2));
    bonusWon_ = 0;
    closeTimer_ = std::make_unique<vel::Timer>(runtime(), kCloseMs, 1);
    // The prize of a right guess is the amount possibleWin shows: twice the stake.
    closeTimer_->onTimer = [this] { screen_->closeDonGame(bonusWon_); };
}

DONGame::~DONGame() = default;

void DONGame::fitTo(double aspect) {
    scaleY = heightScale(aspect);
    veil->scaleY = 1 / scaleY;
}

void DONGame::onAddedToStage() {
    cardSet->scaleX = 0;
    redBtn->onClick = guard([this](vel::PointerEvent&) { openCard("redBtn"); });
    blackBtn->onClick = guard([this](vel::PointerEvent&) { openCard("blackBtn"); });
}

void DONGame::openCard(const std::string& pressedName) {
    // One pick per overlay.
    if (picked_) return;
    picked_ = true;
    redBtn->onClick = nullptr;
    blackBtn->onClick = nullptr;
    redBtn->visible = false;
    blackBtn->visible = false;
    // Draw the card and turn it face up.
    card_ = drawCard(runtime().rules().next());
    cardSet->gotoAndStop(card_);
    cardSet->scaleX = 0;
    vel::TweenProps turn;
    turn.scaleX = 1;
    bool right = (pressedName == "redBtn") == isRed(card_);
    auto* audio = runtime().services().audio;
    if (audio) audio->play("cardTurnSnd");
    // The result sounds as the card lands face up.
    cardSet->tween(kTurnS, turn, {.onComplete = guard([this, right] {
                                      if (auto* a = runtime().services().audio)
                                          a->play(right ? "cardWinSnd" : "cardLoseSnd");
                                  })});
    // The prize.
    bonusWon_ = right ? screen_->donStake() * 2 : 0;
    resultText->setText(right ? "YOU WIN " + MachineScreen::formatNumber(bonusWon_) + "!" : "NO LUCK THIS TIME");
    resultText->visible = true;
    screen_->gamblePicked(bonusWon_);
    // The close, 3 s after the pick.
    closeTimer_->start();
}

// ---- the machine screen's side -----------------------------------------------------------------

void MachineScreen::openDonGame() {
    // One gamble at a time, and only of a win the button offers.
    if (DONGamePage || !ui_.DONbtn->visible) return;
    donStake_ = winMoney;
    // Above everything on the screen; flatter on a 2:1 or wider screen.
    auto page = std::make_unique<DONGame>(*this, donStake_);
    page->fitTo(aspect);
    DONGamePage = add(std::move(page));
    // Nothing under the overlay takes input until the gamble is decided: the veil covers the screen,
    // and the locked lobby button keeps the lobby button and the back key from leaving with a stake
    // taken (enableButton waits for the overlay to close).
    disableButton();
    // The stake leaves the balance at once.
    credits().add("stake", -donStake_);
    saveRecord();
    ui_.creditText->setText(formatNumber(balance()));
    // The banner and the interstitial make way for the overlay.
    host_.adForMini(false);
}

void MachineScreen::gamblePicked(double prize) {
    keepGamble(host_.record(), runtime().services().ledger, def_.number, betMoney, prize);
    saveRecord();
}

void MachineScreen::closeDonGame(double prize) {
    if (!DONGamePage) return;
    // The overlay goes.
    DONGamePage->removeFromParent();
    DONGamePage = nullptr;
    donStake_ = 0;
    if (prize > 0) {
        // Counted on from the stake; never doubled or multiplied again.
        countOutcome(prize, PendingItem::Gamble);
        replayWin();
    } else {
        // Nothing to count: the controls come back now.
        ui_.winText->setText("0");
        enableButton();
        // The same floor a count-over keeps: a lost gamble that leaves 3 credits or less brings the gift.
        if (balance() <= 3) host_.openMessageBox();
    }
    // The button hides, the banner and the interstitial come back.
    ui_.DONbtn->visible = false;
    host_.adForMini(true);
}

// Double or nothing: the overlay DONGame on top of its machine screen. The whole last counted win
// is staked at once (taken from the balance when the overlay opens, MachineScreen::openDonGame),
// the player picks red or black, one of four cards (red, black, red, black) is drawn on the rules'
// source and turned face up, and 3 s after the pick the overlay hands twice the stake, or nothing,
// back to the screen (MachineScreen::closeDonGame).
#pragma once
#include <memory>
#include <string>

#include "platform/DisplayObject.h"
#include "platform/Timer.h"

class MachineScreen;

class DONGame : public vel::DisplayObject {
public:
    static constexpr double kCloseMs = 3000;
    static constexpr double kTurnS = 0.5;
    // The overlay's vertical scale on a screen of this measured ratio (the 2:1 and wider screens
    // get a flatter overlay).
    static double heightScale(double aspect) { return aspect >= 2 ? 1 / 1.15 : 1; }
    // The card for a uniform r in [0, 1): ceil(4 r), 1 to 4, each a quarter; an r of exactly 0
    // would give a card 0 that is neither colour, so it counts as card 1.
    static int drawCard(double r);
    static bool isRed(int card) { return card == 1 || card == 3; }

    // Loads assets/layouts/DONGame.json and shows the stake and the prize of a right guess.
    DONGame(MachineScreen& screen, double stake);
    ~DONGame() override;

    void onAddedToStage() override;
    // Flattens the overlay on a screen of this measured ratio (heightScale); its veil keeps the
    // whole screen's height, so nothing below the flatter panel takes a tap while the gamble is open.
    void fitTo(double aspect);
    // The handler of redBtn and blackBtn: draws and turns the card, decides the prize, starts the close.
    void openCard(const std::string& pressedName);

    bool picked() const { return picked_; }
    int card() const { return card_; }
    double bonusWon() const { return bonusWon_; }

    vel::DisplayObject* redBtn = nullptr;
    vel::DisplayObject* blackBtn = nullptr;
    vel::DisplayObject* cardSet = nullptr;
    vel::DisplayObject* currentWin = nullptr;
    vel::DisplayObject* possibleWin = nullptr;
    vel::DisplayObject* resultText = nullptr;  // shown in the buttons' place after the pick
    vel::DisplayObject* veil = nullptr;        // covers the machine screen and takes its taps

private:
    MachineScreen* screen_;
    bool picked_ = false;
    int card_ = 0;
    double bonusWon_ = 0;
    std::unique_ptr<vel::Timer> closeTimer_;
};

// The streak mini-game: on every 25th count-over of the run (all machines) the machine screen opens
// miniGame, six boxes; any box draws a multiplier 2, 4 ... 20 for the next evaluation on that screen,
// shown on congratsPageMc until its thankYou button is pressed and then in the screen's singleMulVal.
#pragma once
#include <array>

#include "platform/DisplayObject.h"

class MachineScreen;

// The pick-a-box overlay: box1 .. box6 all call MachineScreen::openMultiplier.
class miniGame : public vel::DisplayObject {
public:
    explicit miniGame(MachineScreen& screen);  // loads assets/layouts/miniGame.json
    std::array<vel::DisplayObject*, 6> boxes{};
    int picked = -1;  // the box pressed (0 .. 5), for the reveal; -1 before a press
};

// The congratulations overlay: multiVal shows the multiplier ("6x"); thankYou closes it.
class congratsPageMc : public vel::DisplayObject {
public:
    congratsPageMc(MachineScreen& screen, double multiplier);  // loads assets/layouts/congratsPageMc.json
    // Shows the six boxes above the panel: the picked one open on the multiplier won, the others
    // dimmed on values drawn from the decorative source (they decide nothing). Without a picked
    // box (-1) the row stays hidden.
    void revealBoxes(int picked, double multiplier);
    vel::DisplayObject* multiVal = nullptr;
    vel::DisplayObject* thankYou = nullptr;
};

// The multiplier for a uniform r in [0, 1): 2 ceil(10 r), one of 2, 4 ... 20, each a tenth; an r of
// exactly 0 would give 0, which would wipe out the next pay, so it counts as the smallest, 2.
double drawStreakMultiplier(double r);

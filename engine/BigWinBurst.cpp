/*
 * Toggles visible alone; the iconburst sees the change in its own frame callback.
 */
#include "engine/BigWinBurst.h"

void celebrateWin(vel::DisplayObject& screen, double pay, double bet) {
    // A bet of 50 needs a pay of 1000; a zero bet never bursts.
    if (!(bet > 0) || pay < kBigWinBets * bet) return;
    if (auto* burst = screen.tryFind("bigWinBurst")) burst->visible = true;
}

void markWheelWin(vel::DisplayObject& screen) {
    if (auto* mark = screen.tryFind("wheelWinMark")) mark->visible = true;
}

void endWinCelebration(vel::DisplayObject& screen) {
    for (const char* name : {"bigWinBurst", "wheelWinMark"})
        if (auto* el = screen.tryFind(name)) el->visible = false;
}

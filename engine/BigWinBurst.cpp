#include "engine/BigWinBurst.h"

void celebrateWin(vel::DisplayObject& screen, double pay, double bet) {
    if (!(bet > 0) || pay < kBigWinBets * bet) return;
    if (auto* burst = screen.tryFind("bigWinBurst")) burst->visible = true;
}

void endWinCelebration(vel::DisplayObject& screen) {
    if (auto* burst = screen.tryFind("bigWinBurst")) burst->visible = false;
}

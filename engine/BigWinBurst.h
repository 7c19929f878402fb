// The celebration of a big win: the machine screen's `bigWinBurst` element (an iconburst the layout
// places) comes on display when a spin pays 20 x its bet or more. Decoration only: it reads nothing the
// rules decide after the pay is known and changes no timing or input.
#pragma once
#include "platform/DisplayObject.h"

// Wins of at least this many bets burst.
constexpr double kBigWinBets = 20;

// Shows the screen's burst for a spin that paid `pay` at `bet` (a layout without one shows nothing).
void celebrateWin(vel::DisplayObject& screen, double pay, double bet);
// Hides it again, so the next big win bursts anew (called as a spin starts).
void endWinCelebration(vel::DisplayObject& screen);

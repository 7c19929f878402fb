// The machine screen's keys: Space and Enter press the spin button, the up and down arrows the
// bet buttons, each exactly as a tap at the button's centre would reach it; S starts autospin where
// the spin button could be pressed and ends a run where its stop button could.
#pragma once
#include <string>

class MachineScreen;

// Returns whether the key pressed a button; a key that is not a play key, or a button that a tap
// could not reach (hidden, taking no input, covered by an overlay), does nothing.
bool pressMachineKey(MachineScreen& screen, const std::string& key);

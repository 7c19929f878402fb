// A tap on a locked lobby tile: the tile and its lock shake and a plate says "Unlocks at level N"
// over it for a moment. Nothing else changes (no machine opens, nothing is stored).
#pragma once
#include "shell/Lobby.h"

// Wires tile `n` of the lobby (locked until `unlockLevel`) to the hint.
void wireLockedTile(lobby& page, int n, int unlockLevel);

// The game's root for the entry points (web, velmora-script): the shell.
#include "app/GameRoot.h"

#include "shell/Main.h"

namespace vel {

std::unique_ptr<DisplayObject> makeGameRoot(Runtime& rt) { return std::make_unique<Main>(rt); }

} // namespace vel

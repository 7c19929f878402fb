// The game's root for the entry points (web, velmora-script): the shell.
#include "app/GameRoot.h"

#include "effects/Effects.h"
#include "shell/Main.h"

namespace vel {

std::unique_ptr<DisplayObject> makeGameRoot(Runtime& rt) {
    registerEffects(rt);  // before any screen's layout, which may place effects
    return std::make_unique<Main>(rt);
}

}  // namespace vel

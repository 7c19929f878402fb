/*
 * Maps the four layout kind names to functions that build their elements, decides whether an
 * element is on display, and gives particles their picture. The coin and glow sources ask
 * isDisplayed at each timer firing, while particles call makeParticle from their constructors,
 * before they have a parent.
 */
#include "effects/Effects.h"

#include <algorithm>

#include "effects/coinShower.h"
#include "effects/glaze.h"
#include "effects/glowContainer.h"
#include "effects/iconburst.h"
#include "platform/Runtime.h"

namespace vel {

namespace {

template <class T> ElementFactory factory() {
    return [](Runtime& rt, const std::string& name) -> std::unique_ptr<DisplayObject> {
        return std::make_unique<T>(rt, name);
    };
}

bool holds(const std::vector<std::unique_ptr<DisplayObject>>& kids, const DisplayObject* d) {
    return std::any_of(kids.begin(), kids.end(), [d](const auto& k) { return k.get() == d; });
}

}  // namespace

void registerEffects(Runtime& rt) {
    rt.registerKind("glaze", factory<glaze>());
    rt.registerKind("glowContainer", factory<glowContainer>());
    rt.registerKind("iconburst", factory<iconburst>());
    rt.registerKind("coinShower", factory<coinShower>());
}

bool isDisplayed(const DisplayObject& d) {
    const DisplayObject* stage = &d.runtime().stage();
    // Climbs from the element to the stage and fails at the first ancestor that hides it; a
    // detached element runs out of parents and yields false. The stage itself skips the loop, so
    // only its visible flag counts.
    for (const DisplayObject* e = &d; e != stage; e = e->parent()) {
        const DisplayObject* p = e->parent();
        if (!p || !e->visible || !(e->alpha > 0)) return false;
        // A child of a visual state that is not the current one is not drawn.
        const auto* state = p->stateChildren();
        if (!holds(p->children(), e) && !(state && holds(*state, e))) return false;
    }
    return stage->visible;
}

void makeParticle(DisplayObject& d, const char* image, double size) {
    d.setPicture(PictureContent{image, size, size});
    d.pivotX = d.pivotY = size / 2;
    d.input = false;
}

}  // namespace vel

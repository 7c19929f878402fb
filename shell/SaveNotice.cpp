#include "shell/SaveNotice.h"

#include "platform/Runtime.h"

namespace {
constexpr double kTickMs = 100;
}

saveNotice::saveNotice(vel::Runtime& rt)
    : vel::DisplayObject(rt, "saveNotice"), keepOnTop_(rt, kTickMs, int(kShownMs / kTickMs)) {
    rt.loadLayoutInto(*this, "saveNotice");
    input = false;
    keepOnTop_.onTimer = [this] { tick(); };
    keepOnTop_.onComplete = [this] {
        vel::TweenProps to;
        to.alpha = 0.0;
        vel::TweenOptions o;
        o.onComplete = guard([this] { removeFromParent(); });
        tween(kFadeSeconds, to, o);
    };
    keepOnTop_.start();
}

// A lobby or machine screen opened after the notice would be drawn above it.
void saveNotice::tick() {
    if (auto* p = parent()) p->bringToFront(this);
}

void wireSaveNotice(vel::DisplayObject& shell, vel::Store& store) {
    store.onSaveFailed = shell.guard([&shell, shown = std::make_shared<bool>(false)](const std::string&) {
        if (*shown) return;
        *shown = true;
        shell.add(std::make_unique<saveNotice>(shell.runtime()));
    });
}

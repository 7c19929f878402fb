#include "shell/SaveNotice.h"

#include "platform/Runtime.h"

saveNotice::saveNotice(vel::Runtime& rt, const std::string& layout)
    : vel::DisplayObject(rt, layout), life_(rt, kShownMs, 1) {
    rt.loadLayoutInto(*this, layout);
    input = false;
    // A splash, lobby or machine screen added after the notice would be drawn above it: every frame,
    // before drawing, it goes back on top.
    rt.addFrameCallback(*this, [this] {
        if (auto* p = parent()) p->bringToFront(this);
    });
    life_.onComplete = [this] {
        vel::TweenProps to;
        to.alpha = 0.0;
        vel::TweenOptions o;
        o.onComplete = guard([this] { removeFromParent(); });
        tween(kFadeSeconds, to, o);
    };
    life_.start();
    if (auto* audio = rt.services().audio) audio->play("noticeSnd");
}

void wireSaveNotice(vel::DisplayObject& shell, vel::Store& store) {
    store.onSaveFailed = shell.guard([&shell, shown = std::make_shared<bool>(false)](const std::string&) {
        if (*shown) return;
        *shown = true;
        shell.add(std::make_unique<saveNotice>(shell.runtime()));
    });
}

void showPlayPaidNotice(vel::DisplayObject& shell, const std::string& text) {
    auto notice = std::make_unique<saveNotice>(shell.runtime(), "playPaidNotice");
    notice->find("title").setText(text);
    shell.add(std::move(notice));
}

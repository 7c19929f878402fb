// A small screen of the runtime's own (layout testScreen) for velmora-script and the harness tests
// while no game is linked: buttons that play a sound, tween, run a timer, open dialogs and a web
// view, post, draw a random value, save the record, schedule a notification and show a video.
#pragma once
#include <memory>

#include "platform/Runtime.h"

namespace vel {

class TestScreen : public DisplayObject {
public:
    explicit TestScreen(Runtime& rt);
    void onAddedToStage() override;

private:
    void status(const std::string& text);
    void wire(const std::string& path, std::function<void()> fn);
    DisplayObject* screen_ = nullptr;
    Record record_;
    Timer timer_;
    std::shared_ptr<SoundChannel> sound_;
};

std::unique_ptr<DisplayObject> makeTestScreen(Runtime& rt);

}  // namespace vel

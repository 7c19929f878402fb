#include "BenchScreen.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/Effects.h"
#include "effects/iconburst.h"
#include "platform/Runtime.h"

namespace vel {

namespace {
std::vector<std::string> svgPictures(const std::string& assetsDir, size_t most) {
    std::vector<std::string> out;
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::path(assetsDir) / "images";
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file() && it->path().extension() == ".svg")
            out.push_back(std::filesystem::relative(it->path(), dir).generic_string());
    }
    std::sort(out.begin(), out.end());
    if (out.size() > most) out.resize(most);
    return out;
}
} // namespace

BenchScreen::BenchScreen(Runtime& rt, int count, Motion motion) : DisplayObject(rt, "benchScreen") {
    count = std::clamp(count, 1, 20000);
    auto pictures = svgPictures(rt.assetsDir(), 12);
    const int cols = std::max(1, int(std::ceil(std::sqrt(count * kStageWidth / kStageHeight))));
    const int rows = (count + cols - 1) / cols;
    const double cw = kStageWidth / cols, ch = kStageHeight / rows;
    for (int i = 0; i < count; ++i) {
        auto e = std::make_unique<DisplayObject>(rt, "e" + std::to_string(i));
        e->x = (i % cols) * cw;
        e->y = (i / cols) * ch;
        if (i % 2 == 0 && !pictures.empty()) {
            e->setPicture(PictureContent{pictures[(i / 2) % pictures.size()], cw * 0.9, ch * 0.9});
        } else if (i % 2 == 0) {
            ShapeContent s;
            s.kind = ShapeContent::RoundRect;
            s.width = cw * 0.9;
            s.height = ch * 0.9;
            s.radius = 6;
            s.fill = 0xFF6B2FB3;
            e->setShape(s);
        } else {
            TextContent t;
            t.text = std::to_string(i * 37 % 100000);
            t.size = std::max(8.0, ch * 0.4);
            t.bold = i % 4 == 1;
            t.color = 0xFFFFE27A;
            e->setTextContent(t);
        }
        homeX_.push_back(e->x);
        addChild(std::move(e));
    }
    if (motion == Motion::None) return;
    // Every frame moves the pictures; their drawn size stays, so nothing is rasterised again.
    frameCallback_ = rt.addFrameCallback(guard([this, motion] {
        ++frames_;
        const double s = std::sin(double(frames_) * 0.2);
        for (size_t i = 0; i < numChildren(); i += 2) {
            if (motion == Motion::Rotate) childAt(i)->rotation = 3 * s;
            else childAt(i)->x = homeX_[i] + 4 * s;
        }
    }));
}

BenchScreen::~BenchScreen() { runtime().removeFrameCallback(frameCallback_); }

EffectsBenchScreen::EffectsBenchScreen(Runtime& rt, Effect effect)
    : DisplayObject(rt, "effectsBench"), burstTimer_(rt, 3000) {
    registerEffects(rt);
    screen_ = addChild(rt.loadLayout(effect == Effect::Burst ? "gameOne" : "effectsDemo"));
    if (effect == Effect::Glow) return;  // the demo's glow source and sheens run by themselves
    newBurst();
    burstTimer_.onTimer = [this] { newBurst(); };
    burstTimer_.start();
}

// The previous burst's sparks are all gone after 3 s; a new burst releases its own as it lands on
// the stage.
void EffectsBenchScreen::newBurst() {
    if (burst_) burst_->removeFromParent();
    auto burst = std::make_unique<iconburst>(runtime(), "iconburst");
    burst->x = kStageWidth / 2;
    burst->y = 310;
    burst_ = screen_->addChild(std::move(burst));
}

} // namespace vel

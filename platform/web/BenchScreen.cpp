#include "BenchScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/Runtime.h"

namespace vel {

namespace {
// The SVGs below dir, as paths relative to it (POSIX calls rather than std::filesystem, which
// would add its code to the module).
void findSvgs(const std::string& dir, const std::string& rel, std::vector<std::string>& out) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = dir + "/" + name, sub = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            findSvgs(path, sub, out);
        else if (S_ISREG(st.st_mode) && name.size() > 4 && name.ends_with(".svg"))
            out.push_back(sub);
    }
    closedir(d);
}

// The first `most` SVGs in byte order: from the build's index of every picture (picture-sizes.txt,
// lines "width height path"), so the screen draws the same pictures as the peers' pages whatever the
// data package holds; without the index, those in the file system.
std::vector<std::string> svgPictures(const std::string& assetsDir, size_t most) {
    std::vector<std::string> out;
    if (FILE* f = std::fopen((assetsDir + "/picture-sizes.txt").c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            std::string l = line;
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            const size_t a = l.find(' '), b = a == std::string::npos ? a : l.find(' ', a + 1);
            if (b != std::string::npos && l.size() > b + 5 && l.ends_with(".svg")) out.push_back(l.substr(b + 1));
        }
        std::fclose(f);
    }
    if (out.empty()) findSvgs(assetsDir + "/images", "", out);
    std::sort(out.begin(), out.end());
    if (out.size() > most) out.resize(most);
    return out;
}
}  // namespace

BenchScreen::BenchScreen(Runtime& rt, int count, Motion motion) : DisplayObject(rt, "benchScreen"), motion_(motion) {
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
            const double w = cw * 0.9, h = ch * 0.9;
            e->setPicture(PictureContent{pictures[(i / 2) % pictures.size()], w, h});
            // Turned and scaled about the picture's centre.
            e->pivotX = w / 2;
            e->pivotY = h / 2;
            e->x += w / 2;
            e->y += h / 2;
            if (motion == Motion::Mix) {
                const int group = (i / 2) % 4;
                if (group == 2) e->alpha = 0.6;
                if (group == 3) e->scaleX = e->scaleY = (i / 8) % 2 ? 0.7 : 1.2;
            }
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
    rt.addFrameCallback(*this, [this] { step(); });
}

void BenchScreen::step() {
    ++frames_;
    const double t = double(frames_) / kFrameRate;  // seconds of animation
    const double slide = 4 * std::sin(t * 12), turn = std::fmod(t * 90, 360);
    const double pulse = 1 + 0.4 * std::sin(t * 3.14159265358979);
    for (size_t i = 0; i < numChildren(); ++i) {
        DisplayObject* e = childAt(i);
        if (i % 2 == 1) {
            // Every tenth text counts up in the mix: a new text (and raster) each frame.
            if (motion_ == Motion::Mix && i % 20 == 1)
                if (auto tc = e->textContent(); tc) {
                    TextContent c = *tc;
                    c.text = std::to_string((i * 37 + frames_ * 7) % 100000);
                    e->setTextContent(std::move(c));
                }
            continue;
        }
        Motion m = motion_;
        if (m == Motion::Mix) {
            const int group = int(i / 2) % 4;
            m = group == 0 ? Motion::Rotate : group == 1 ? Motion::Scale : group == 2 ? Motion::Move : Motion::None;
        }
        if (m == Motion::Rotate)
            e->rotation = turn;
        else if (m == Motion::Scale)
            e->scaleX = e->scaleY = pulse;
        else if (m == Motion::Move)
            e->x = homeX_[i] + slide;
    }
}

TweenBenchScreen::TweenBenchScreen(Runtime& rt, int count) : DisplayObject(rt, "tweenBench") {
    count = std::clamp(count, 1, 1000000);
    visible = false;  // the elements' draw list stays empty: the frame is the tweens' update
    for (int i = 0; i < count; ++i) {
        auto* d = addChild(std::make_unique<DisplayObject>(rt, "t"));
        TweenOptions o;
        o.ease = i % 2 ? Ease::Linear : Ease::QuadOut;
        o.repeat = -1;
        d->tween(2.0, TweenProps{.y = by(5000)}, o);
        // A second tween on every tenth element: 1000 elements run 1100 tweens.
        if (i % 10 == 0) d->tween(0.5, TweenProps{.alpha = 0.2}, TweenOptions{.repeat = -1, .yoyo = true});
    }
}

}  // namespace vel

// The pay chart viewer (PayChart.h) and the machine screen's openPayChart / closePayChart.
#include "engine/PayChart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <string>

#include "engine/MachineScreen.h"
#include "machines/ExactSheet.h"
#include "machines/PayLineText.h"
#include "platform/NumberFormat.h"
#include "platform/Runtime.h"

namespace {

std::unique_ptr<vel::DisplayObject> textElement(vel::Runtime& rt, const char* name, const std::string& s, double x,
                                                double y, double w, double size, uint32_t color, vel::TextAlign align) {
    auto t = std::make_unique<vel::DisplayObject>(rt, name);
    t->x = x;
    t->y = y;
    t->input = false;
    vel::TextContent c;
    c.text = s;
    c.size = size;
    c.bold = true;
    c.color = color;
    c.align = align;
    c.width = w;
    c.height = size * 1.25;
    t->setTextContent(c);
    return t;
}

}  // namespace

const std::vector<PayChartLine>& payChartLines(const vel::MachineDefinition& m) {
    static std::map<const vel::MachineDefinition*, std::vector<PayChartLine>> cache;
    auto it = cache.find(&m);
    if (it != cache.end()) return it->second;
    std::vector<double> chance = vel::lineChances(m);
    std::vector<PayChartLine> lines;
    for (size_t i = 0; i < m.lines.size(); ++i) {
        const vel::PayLine& l = m.lines[i];
        if (l.pay <= 0) continue;
        vel::PayLineShown shown = vel::showPayLine(m, l);
        lines.push_back({std::move(shown.text), l.pay, chance[i], std::move(shown.symbols)});
    }
    return cache.emplace(&m, std::move(lines)).first->second;
}

const vel::MachineReturn& payChartReturn(const vel::MachineDefinition& m) {
    static std::map<const vel::MachineDefinition*, vel::MachineReturn> cache;
    auto it = cache.find(&m);
    if (it == cache.end()) it = cache.emplace(&m, vel::machineReturn(m)).first;
    return it->second;
}

std::string payChartPayText(int pay) { return "x " + vel::formatEnUs(pay); }

std::string payChartChanceText(double chance) {
    if (!(chance > 0)) return "never";
    return "1 in " + vel::formatEnUs(std::max(1.0, std::round(1 / chance)));
}

std::string payChartReturnText(const vel::MachineReturn& r) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Return to player %.2f %%", 100 * r.totalReturn);
    return buf;
}

std::string payChartRatesText(const vel::MachineReturn& r) {
    char every[32];
    std::snprintf(every, sizeof every, "%.1f", r.hitFrequency > 0 ? 1 / r.hitFrequency : 0.0);
    std::string s = r.hitFrequency > 0 ? std::string("a win every ") + every + " spins" : "no winning line";
    const std::string wheel = payChartChanceText(r.wheelRate);
    return s + " \u00b7 bonus wheel " + (r.wheelRate > 0 ? wheel : "never");
}

PayChart::PayChart(MachineScreen& screen, const vel::MachineDefinition& def)
    : vel::DisplayObject(screen.runtime(), std::string(def.paychart)), rule_(def.payChartBitmap) {
    runtime().loadLayoutInto(*this, std::string(def.paychart));
    closeBtn = &find("closeBtn");
    iconHolder = &find("iconHolder");
    fill(def);
    // The clipping window over iconHolder at the bounds, in bitmap mode to start with. It takes the
    // place of iconHolder in the drawing order.
    DisplayObject* holderParent = iconHolder->parent();
    size_t at = 0;
    while (at < holderParent->numChildren() && holderParent->childAt(at) != iconHolder) ++at;
    auto holder = holderParent->removeChild(iconHolder);
    auto win = std::make_unique<vel::DisplayObject>(runtime(), "window");
    // A press anywhere in the window starts a drag, also where the content leaves a gap.
    auto hit = std::make_unique<vel::DisplayObject>(runtime(), "hitArea");
    hit->x = kBounds.x;
    hit->y = kBounds.y;
    hit->setShape({vel::ShapeContent::Rect, kBounds.width, kBounds.height, 0, 0x00000000, 0, 0});
    win->addChild(std::move(hit));
    win->addChild(std::move(holder));
    win->setClipWindow(kBounds, true);
    window = holderParent->addChildAt(std::move(win), at);
    window->onPress = guard([this](vel::PointerEvent& e) { favMouseDownHandler(e.stageY); });
    window->onMove = guard([this](vel::PointerEvent& e) {
        if (dragging_) favMouseMoveHandler(e.stageY);
    });
    window->onRelease = guard([this](vel::PointerEvent&) {
        if (dragging_) favMouseUpHandler();
    });
}

void PayChart::fill(const vel::MachineDefinition& def) {
    vel::Runtime& rt = runtime();
    const std::string base = "machines/" + std::string(def.name) + "/";
    const auto& lines = payChartLines(def);
    double y = 0;
    int n = 0;
    for (const PayChartLine& l : lines) {
        auto row = std::make_unique<vel::DisplayObject>(rt, "line" + std::to_string(++n));
        row->y = y;
        row->input = false;
        auto plate = std::make_unique<vel::DisplayObject>(rt, "plate");
        plate->setPicture({base + "payChartRow.svg", 1094, kRowHeight});
        row->addChild(std::move(plate));
        // Up to three symbol pictures at 120 px, then the pay and the chance beside them, and the
        // line in words below all three, across the row (the longest lines run past the pictures).
        double sx = 24;
        for (size_t i = 0; i < l.symbols.size() && i < 3; ++i) {
            auto pic = std::make_unique<vel::DisplayObject>(rt, "symbol" + std::to_string(i + 1));
            pic->setPicture({base + l.symbols[i] + ".svg", 200, 200});
            pic->scaleX = pic->scaleY = 0.6;
            pic->x = sx;
            pic->y = 2;
            sx += 120;
            row->addChild(std::move(pic));
        }
        row->addChild(textElement(rt, "label", l.label, 24, 116, 1046, 30, 0xFFFFFFFF, vel::TextAlign::Left));
        row->addChild(
            textElement(rt, "pay", payChartPayText(l.pay), 470, 42, 300, 64, 0xFFFFD45A, vel::TextAlign::Center));
        row->addChild(textElement(rt, "chance", payChartChanceText(l.chance), 780, 54, 290, 40, 0xFFE8E8FF,
                                  vel::TextAlign::Right));
        iconHolder->addChild(std::move(row));
        y += kRowHeight;
    }
    // The last row: what the machine gives back as a whole, on the same plate as the lines.
    const vel::MachineReturn& whole = payChartReturn(def);
    auto row = std::make_unique<vel::DisplayObject>(rt, "returnRow");
    row->y = y;
    row->input = false;
    auto plate = std::make_unique<vel::DisplayObject>(rt, "plate");
    plate->setPicture({base + "payChartRow.svg", 1094, kRowHeight});
    row->addChild(std::move(plate));
    row->addChild(
        textElement(rt, "return", payChartReturnText(whole), 24, 26, 1046, 48, 0xFFFFD45A, vel::TextAlign::Center));
    row->addChild(
        textElement(rt, "rates", payChartRatesText(whole), 24, 96, 1046, 30, 0xFFFFFFFF, vel::TextAlign::Center));
    iconHolder->addChild(std::move(row));
}

void PayChart::favMouseDownHandler(double stageY) {
    // Bitmap mode off on the charts so marked.
    if (rule_.offOnPress) bitmapOff();
    // A throw in progress stops where it is.
    iconHolder->killTweens();
    // The drag starts here: its samples, the grab point in the content and how far it can scroll.
    sampleY_ = previousSampleY_ = iconHolder->y;
    double lx = 0, ly = 0;
    stageToLocal(0, stageY, lx, ly);
    grabOffset_ = ly - iconHolder->y;
    overflow_ = std::max(0.0, iconHolder->height() - kBounds.height);
    sampleMs_ = previousSampleMs_ = uint32_t(runtime().now());
    // Moves and the release reach the window wherever they happen (the runtime's pointer capture).
    dragging_ = true;
}

void PayChart::favMouseMoveHandler(double stageY) {
    double lx = 0, ly = 0;
    stageToLocal(0, stageY, lx, ly);
    // The dead zone, measured from where the content is now.
    double wanted = ly - grabOffset_;
    if (!(std::fabs(iconHolder->y - wanted) > kDeadZone)) return;
    // Half the finger's distance past either limit.
    double bottom = kTop - overflow_;
    if (wanted > kTop)
        iconHolder->y = (wanted + kTop) / 2;
    else if (wanted < bottom)
        iconHolder->y = (wanted + bottom) / 2;
    else
        iconHolder->y = wanted;
    // The content follows the finger; a sample every kSampleMs gives the throw its speed.
    window->repaint();
    uint32_t now = uint32_t(runtime().now());
    if (now - previousSampleMs_ > kSampleMs) {
        previousSampleY_ = sampleY_;
        previousSampleMs_ = sampleMs_;
        sampleY_ = iconHolder->y;
        sampleMs_ = now;
    }
    runtime().requestRedraw();
}

void PayChart::favMouseUpHandler() {
    // The drag ends.
    dragging_ = false;
    // The throw starts at the speed of the last two samples.
    uint32_t now = uint32_t(runtime().now());
    double seconds = (now - previousSampleMs_) / 1000.0;
    double velocity = seconds > 0 ? (iconHolder->y - previousSampleY_) / seconds : 0;
    // The throw ends within its limits; a content past a limit goes back to it.
    vel::ThrowOptions o;
    o.velocity = velocity;
    o.min = kTop - overflow_;
    o.max = kTop;
    o.resistance = 200;
    o.minDuration = 0.3;
    o.maxDuration = 10;
    o.overshoot = 1;
    o.onUpdate = guard([this] { window->repaint(); });
    o.onComplete = guard([this] { throwComplete(); });
    iconHolder->throwProperty("y", std::move(o));
}

void PayChart::throwComplete() {
    if (rule_.offAtThrowEnd) bitmapOff();
}

// ---- the machine screen's side -----------------------------------------------------------------

void MachineScreen::openPayChart() {
    // One chart at a time: closePayChart removes only the chart it knows.
    if (payChartPage) return;
    std::unique_ptr<PayChart> chart = std::move(payChartAhead_);
    if (!chart) chart = std::make_unique<PayChart>(*this, def_);
    chart->closeBtn->onClick = guard([this](vel::PointerEvent&) { closePayChart(); });
    payChartPage = add(std::move(chart));
}

void MachineScreen::closePayChart() {
    if (!payChartPage) return;
    auto* page = payChartPage;
    payChartPage = nullptr;
    page->removeFromParent();
    buildPayChartAhead();
}

// The chart's rows come from the exact enumeration of the machine's draws (the first time, some
// milliseconds) and its layout: built ahead, its opening only adds it. A chart built ahead is the
// one a tap would build: its construction reads nothing but the definition and its layout.
void MachineScreen::buildPayChartAhead() {
    // Three pieces, each a frame's spare time: the lines' chances, the machine's return, the chart.
    runtime().whenIdle(*this, [this] { payChartLines(def_); });
    runtime().whenIdle(*this, [this] { payChartReturn(def_); });
    runtime().whenIdle(*this, [this] {
        if (payChartAhead_) return;
        try {
            payChartAhead_ = std::make_unique<PayChart>(*this, def_);
        } catch (const std::exception& e) {
            // The tap builds it again; the error shows there as it would without this.
            if (auto* log = runtime().services().log) log->line(std::string("pay chart built ahead: ") + e.what());
            return;
        }
        runtime().prepareDrawing(*payChartAhead_);
    });
}

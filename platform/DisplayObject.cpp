/*
 * Builds and queries a tree of display elements. Each element owns its children and a list of
 * visual states with children of their own, of which the current one counts for bounds, lookup and
 * notification. Stage membership, stage coordinates and element paths are worked out on demand by
 * following parent links, so they need no upkeep when elements move. Bounds are gathered
 * recursively from content and visible children, and sizes are set by deriving a scale from them.
 * Handlers run during notification may change the tree, so removal and destruction take care over
 * objects still in use.
 */
#include "platform/DisplayObject.h"

#include <algorithm>
#include <cmath>

#include "platform/DrawList.h"
#include "platform/LayoutError.h"
#include "platform/Runtime.h"
#include "platform/RuntimeImpl.h"

namespace vel {

// One state's label and the children it owns. States are held by pointer, so the children vector
// handed out by stateChildren() stays in place when further states are added.
struct VisualState {
    std::string label;
    std::vector<std::unique_ptr<DisplayObject>> children;
};

namespace {

// Returned by reference where there is no text or label, so it has to outlive the calls.
const std::string kEmpty;

// Merges r into acc (acc empty when has is false).
void unite(Rect& acc, bool& has, const Rect& r) {
    if (!has) {
        acc = r;
        has = true;
        return;
    }
    // Compute both far edges before overwriting acc. For example, {0, 0, 10, 10} with {5, -5, 10,
    // 10} gives {0, -5, 15, 15}.
    double x1 = std::min(acc.x, r.x), y1 = std::min(acc.y, r.y);
    double x2 = std::max(acc.x + acc.width, r.x + r.width), y2 = std::max(acc.y + acc.height, r.y + r.height);
    acc = {x1, y1, x2 - x1, y2 - y1};
}

bool boundsOf(const DisplayObject& d, Rect& out);

// Bounds of an element's drawing in its own coordinates; false when it draws nothing.
bool boundsOf(const DisplayObject& d, Rect& out) {
    // The union covers the element's own content, the current state's children and the plain
    // children, each child's box first mapped through its local matrix. Invisible children are
    // skipped, but the visibility of d itself is left to the caller.
    bool has = false;
    if (auto r = contentRect(d)) unite(out, has, *r);
    auto addChildren = [&](const std::vector<std::unique_ptr<DisplayObject>>& kids) {
        for (auto& c : kids) {
            if (!c->visible) continue;
            Rect cr;
            if (!boundsOf(*c, cr)) continue;
            unite(out, has, transformRect(localMatrix(*c), cr));
        }
    };
    if (auto* sc = d.stateChildren()) addChildren(*sc);
    addChildren(d.children());
    // Cut the union down to the clip window, which is in the same local coordinates. A drawing of
    // {0, 0, 100, 20} in a window of {80, 0, 50, 50} leaves {80, 0, 20, 20}; with no overlap the
    // element counts as drawing nothing. A wrap window does not affect bounds.
    if (has && d.clipWindow()) {
        const Rect& c = *d.clipWindow();
        double x1 = std::max(out.x, c.x), y1 = std::max(out.y, c.y);
        double x2 = std::min(out.x + out.width, c.x + c.width), y2 = std::min(out.y + out.height, c.y + c.height);
        if (x2 <= x1 || y2 <= y1) return false;
        out = {x1, y1, x2 - x1, y2 - y1};
    }
    return has;
}

}  // namespace

DisplayObject::DisplayObject(Runtime& rt, std::string name) : rt_(&rt), name_(std::move(name)) {}

DisplayObject::~DisplayObject() {
    alive_.reset();
    killTweens();
    if (inPlayingList_) {
        // Blank the entry instead of erasing it, so the other positions in the list do not shift.
        // Code walking the list must therefore expect null entries.
        auto& list = rt_->impl().playing;
        for (auto& p : list)
            if (p == this) p = nullptr;
    }
}

bool DisplayObject::onStage() const {
    const DisplayObject* d = this;
    while (d->parent_) d = d->parent_;
    return d == &rt_->stage();
}

void DisplayObject::notifyAddedToStage() {
    // The flag makes onAddedToStage() run once per object, while the walk below is repeated on
    // each call so that children of a newly shown state are reached. The handler may destroy this
    // object, hence the expiry check before members are touched again.
    if (!addedToStage_) {
        addedToStage_ = true;
        auto self = lifetime();
        onAddedToStage();
        if (self.expired()) return;
    }
    // Children may be added or removed by the handlers above; walk by index.
    if (auto* sc = stateChildren())
        for (size_t i = 0; i < sc->size(); ++i) (*sc)[i]->notifyAddedToStage();
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->notifyAddedToStage();
}

DisplayObject* DisplayObject::addChild(std::unique_ptr<DisplayObject> child) {
    return addChildAt(std::move(child), children_.size());
}

DisplayObject* DisplayObject::addChildAt(std::unique_ptr<DisplayObject> child, size_t index) {
    if (!child) return nullptr;
    DisplayObject* raw = child.get();
    raw->parent_ = this;
    // An index past the end appends.
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + std::ptrdiff_t(index), std::move(child));
    // A child added to a detached branch gets its notification later, when an ancestor of that
    // branch is attached and the walk comes down to it.
    if (onStage()) raw->notifyAddedToStage();
    return raw;
}

// Searches the plain children, then every state, including those not showing. Ownership passes to
// the caller, so dropping the result destroys the child; null means it was not found. The
// added-to-stage flag is kept, so adding the child again does not repeat its handler.
std::unique_ptr<DisplayObject> DisplayObject::removeChild(DisplayObject* child) {
    auto take = [&](std::vector<std::unique_ptr<DisplayObject>>& v) -> std::unique_ptr<DisplayObject> {
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (it->get() != child) continue;
            auto out = std::move(*it);
            v.erase(it);
            out->parent_ = nullptr;
            return out;
        }
        return nullptr;
    };
    if (!child) return nullptr;
    if (auto out = take(children_)) return out;
    for (auto& s : states_)
        if (auto out = take(s->children)) return out;
    return nullptr;
}

void DisplayObject::removeFromParent() {
    if (!parent_) return;
    auto self = parent_->removeChild(this);
    if (!self) return;
    auto& impl = rt_->impl();
    // Inside an event the caller may be one of this object's own handlers, so ownership is parked
    // to keep it alive until later. At depth zero it is destroyed on return, and callers must not
    // use it afterwards.
    if (impl.depth > 0) impl.graveyard.push_back(std::move(self));
    // else: destroyed here, outside of any event
}

DisplayObject* DisplayObject::childAt(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }

void DisplayObject::bringToFront(DisplayObject* child) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() != child) continue;
        auto p = std::move(*it);
        children_.erase(it);
        children_.push_back(std::move(p));
        return;
    }
}

// Resolves a dotted path one name at a time. Among children of the same name the last one wins,
// and plain children come before those of the current state. Children of other states are not
// found, so the result can depend on which state is showing.
DisplayObject* DisplayObject::tryFind(const std::string& path) const {
    const DisplayObject* cur = this;
    size_t pos = 0;
    while (cur) {
        size_t dot = path.find('.', pos);
        std::string_view part(path.data() + pos, (dot == std::string::npos ? path.size() : dot) - pos);
        const DisplayObject* next = nullptr;
        for (auto it = cur->children_.rbegin(); it != cur->children_.rend() && !next; ++it)
            if ((*it)->name_ == part) next = it->get();
        if (!next)
            if (auto* sc = cur->stateChildren())
                for (auto it = sc->rbegin(); it != sc->rend() && !next; ++it)
                    if ((*it)->name_ == part) next = it->get();
        cur = next;
        if (dot == std::string::npos) break;
        pos = dot + 1;
    }
    return const_cast<DisplayObject*>(cur);
}

DisplayObject& DisplayObject::find(const std::string& path) const {
    if (auto* d = tryFind(path)) return *d;
    // Name the screen this element belongs to and the path from that screen's root.
    // (Without a layout, the element just below the root object stands for the screen.)
    const DisplayObject* screen = this;
    const DisplayObject* stage = &rt_->stage();
    std::string prefix;
    // Collect the names between the screen and this element for the message. If "row" lies in
    // "list" on screen "menu", a failed find("icon") reports screen "menu" and path
    // "list.row.icon".
    while (screen->screen_.empty() && screen->parent_ && screen->parent_ != stage &&
           screen->parent_->parent_ != stage) {
        prefix = screen->name_ + (prefix.empty() ? "" : "." + prefix);
        screen = screen->parent_;
    }
    std::string screenName = screen->screen_.empty() ? screen->name_ : screen->screen_;
    throw LayoutError(screenName, prefix.empty() ? path : prefix + "." + path, "no such element");
}

std::string DisplayObject::path() const {
    std::vector<const DisplayObject*> chain;
    const DisplayObject* stage = &rt_->stage();
    // Collected from the element upwards, then joined in reverse. A button in "menu" below the
    // root object gives "menu.button", while the root object asked for its own path gives its own
    // name.
    for (const DisplayObject* d = this; d && d != stage; d = d->parent_) {
        if (d->parent_ == stage && d != this) break;  // the root object is not part of paths
        chain.push_back(d);
    }
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!out.empty()) out += '.';
        out += (*it)->name_;
    }
    return out;
}

Rect DisplayObject::localBounds() const {
    Rect r;
    if (!boundsOf(*this, r)) return Rect{};
    return r;
}

double DisplayObject::width() const { return localBounds().width * std::fabs(scaleX); }
double DisplayObject::height() const { return localBounds().height * std::fabs(scaleY); }

void DisplayObject::setWidth(double w) {
    double lw = localBounds().width;
    if (lw <= 0) return;
    // Keep the sign so a mirrored element stays mirrored: with a local width of 50 and scaleX of
    // -1, setWidth(100) gives -2. An element that draws nothing has no width to scale and is left
    // alone.
    scaleX = (scaleX < 0 ? -1 : 1) * w / lw;
}
void DisplayObject::setHeight(double h) {
    double lh = localBounds().height;
    if (lh <= 0) return;
    scaleY = (scaleY < 0 ? -1 : 1) * h / lh;
}

namespace {
Matrix toStage(const DisplayObject* e) {
    Matrix m;
    // Each ancestor's matrix goes on the left, so a point passes through the element's own
    // transform first and the topmost one last.
    for (const DisplayObject* d = e; d; d = d->parent()) m = localMatrix(*d) * m;
    return m;
}
}  // namespace

void DisplayObject::localToStage(double lx, double ly, double& sx, double& sy) const {
    toStage(this).apply(lx, ly, sx, sy);
}

void DisplayObject::stageToLocal(double sx, double sy, double& lx, double& ly) const {
    invert(toStage(this)).apply(sx, sy, lx, ly);
}

Rect DisplayObject::stageBounds() const { return transformRect(toStage(this), localBounds()); }

void DisplayObject::stageCentre(double& sx, double& sy) const {
    const Rect b = localBounds();
    localToStage(b.x + b.width / 2, b.y + b.height / 2, sx, sy);
}

void DisplayObject::setPicture(PictureContent p) { picture_ = std::move(p); }
void DisplayObject::setShape(ShapeContent s) { shape_ = std::move(s); }
void DisplayObject::setTextContent(TextContent t) { text_ = std::move(t); }

const std::string& DisplayObject::text() const { return text_ ? text_->text : kEmpty; }
void DisplayObject::setText(const std::string& t) {
    if (!text_) text_.emplace();
    text_->text = t;
}

size_t DisplayObject::numStates() const { return states_.size(); }

std::string DisplayObject::currentLabel() const { return stateLabel(state_); }

const std::string& DisplayObject::stateLabel(int state) const {
    // States are numbered from 1, and 0 means that none exists yet.
    if (state < 1 || size_t(state) > states_.size()) return kEmpty;
    return states_[size_t(state) - 1]->label;
}

void DisplayObject::addState(std::string label, std::vector<std::unique_ptr<DisplayObject>> children) {
    auto s = std::make_unique<VisualState>();
    s->label = std::move(label);
    s->children = std::move(children);
    for (auto& c : s->children) c->parent_ = this;
    states_.push_back(std::move(s));
    // The first state added becomes current at once. Children of later states are notified when
    // their state is first shown on stage.
    if (state_ == 0) {
        state_ = 1;
        if (onStage()) notifyAddedToStage();
    }
}

const std::vector<std::unique_ptr<DisplayObject>>* DisplayObject::stateChildren() const {
    if (state_ < 1 || size_t(state_) > states_.size()) return nullptr;
    return &states_[size_t(state_) - 1]->children;
}

void DisplayObject::gotoAndStop(int state) {
    stop();
    if (states_.empty()) return;
    int n = int(states_.size());
    // Out-of-range numbers are clamped: with three states, 0 shows the first and 9 the last.
    // Playback has already stopped by then, even if the state does not change.
    int s = std::clamp(state, 1, n);
    if (s == state_) return;
    state_ = s;
    if (addedToStage_) notifyAddedToStage();
}

void DisplayObject::gotoAndStop(const std::string& label) {
    for (size_t i = 0; i < states_.size(); ++i) {
        if (states_[i]->label == label) {
            gotoAndStop(int(i) + 1);
            return;
        }
    }
    const DisplayObject* screen = this;
    while (screen->screen_.empty() && screen->parent_) screen = screen->parent_;
    throw LayoutError(screen->screen_.empty() ? screen->name_ : screen->screen_, path(),
                      "no visual state labelled '" + label + "'");
}

void DisplayObject::play() {
    playing_ = true;
    // stop() leaves the element in the list, so this flag prevents a second entry, and a second
    // step per pass, when play() is called again.
    if (!inPlayingList_) {
        inPlayingList_ = true;
        rt_->impl().playing.push_back(this);
    }
}

void DisplayObject::stop() { playing_ = false; }

void DisplayObject::stepStates() {
    if (!playing_ || states_.size() < 2) return;
    // Numbering from 1 makes the wrap work: with three states, 1 goes to 2 and 3 goes back to 1.
    state_ = state_ % int(states_.size()) + 1;
    if (addedToStage_) notifyAddedToStage();
}

void DisplayObject::setWrapWindow(Rect window, double period) {
    // Wrap and clip windows exclude each other, so setting either one clears the other.
    clip_.reset();
    wrap_ = window;
    wrapPeriod_ = period;
}

void DisplayObject::setClipWindow(Rect window, bool cached) {
    wrap_.reset();
    clip_ = window;
    clipCached_ = cached;
    ++repaints_;
}

void DisplayObject::clearWindow() {
    wrap_.reset();
    clip_.reset();
    clipCached_ = false;
}

void DisplayObject::repaint() { ++repaints_; }

TweenHandle DisplayObject::tween(double seconds, TweenProps props, TweenOptions options) {
    return rt_->impl().startTween(*this, seconds, props, std::move(options));
}

TweenHandle DisplayObject::throwProperty(const std::string& property, ThrowOptions options) {
    return rt_->impl().startThrow(*this, property, std::move(options));
}

void DisplayObject::killTweens() {
    if (tweenSlots_.empty()) return;
    // Move the list out first, so that changes to tweenSlots_ while tweens are being killed cannot
    // disturb the loop.
    auto slots = std::move(tweenSlots_);
    tweenSlots_.clear();
    auto& impl = rt_->impl();
    for (uint32_t s : slots) impl.killTween(s);
    slots.clear();
    if (tweenSlots_.empty()) tweenSlots_ = std::move(slots);  // keep the capacity
}

bool DisplayObject::hasTweens() const { return !tweenSlots_.empty(); }

}  // namespace vel

/*
 * Flattens an element tree into the ordered draw commands of one frame. A depth-first walk carries
 * matrix, alpha and tint down from the root; each element adds its own content, then the children
 * of its current state, then its ordinary children, so a later command lies above an earlier one.
 * Windows bracket their subtree with a push and a pop and narrow a shared cull box that drops
 * content lying outside it. The list is refilled from its start on every build, and its commands
 * point into the tree, so they must not outlive the elements they came from.
 */
#include "platform/DrawList.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vel {

// The inner translation goes through the outer's scale and rotation, so the operands cannot be
// swapped: an outer scale of 2 with tx 10 over an inner tx of 5 gives tx = 2 * 5 + 10 = 20.
Matrix operator*(const Matrix& o, const Matrix& i) {
    return Matrix{o.a * i.a + o.c * i.b, o.b * i.a + o.d * i.b,          o.a * i.c + o.c * i.d,
                  o.b * i.c + o.d * i.d, o.a * i.tx + o.c * i.ty + o.tx, o.b * i.tx + o.d * i.ty + o.ty};
}

Matrix invert(const Matrix& m) {
    double det = m.a * m.d - m.b * m.c;
    // A scale of 0 on either axis makes the determinant 0; dividing by it would spread infinities,
    // so the identity comes back instead.
    if (det == 0 || !std::isfinite(det)) return Matrix{};
    double ia = m.d / det, ib = -m.b / det, ic = -m.c / det, id = m.a / det;
    return Matrix{ia, ib, ic, id, -(ia * m.tx + ic * m.ty), -(ib * m.tx + id * m.ty)};
}

Matrix localMatrix(const DisplayObject& d) {
    Matrix m;
    if (d.rotation == 0) {
        m.a = d.scaleX;
        m.d = d.scaleY;
    } else {
        double r = d.rotation * (std::numbers::pi / 180.0);
        double cs = std::cos(r), sn = std::sin(r);
        m.a = cs * d.scaleX;
        m.b = sn * d.scaleX;
        m.c = -sn * d.scaleY;
        m.d = cs * d.scaleY;
    }
    // The translation puts the pivot on (x, y). With x = 100, pivotX = 20 and scaleX = 2,
    // unrotated, tx = 100 - 40 = 60, and local 20 lands at 2 * 20 + 60 = 100.
    m.tx = d.x - (m.a * d.pivotX + m.c * d.pivotY);
    m.ty = d.y - (m.b * d.pivotX + m.d * d.pivotY);
    return m;
}

ColorTransform compose(const ColorTransform& o, const ColorTransform& i) {
    // The inner offset passes through the outer multiplier: an inner rOff of 10 under an outer
    // rMul of 0.5 and rOff of 20 gives 25. Nothing is clamped between the two steps.
    return ColorTransform{i.rMul * o.rMul,          i.gMul * o.gMul,          i.bMul * o.bMul,
                          i.rOff * o.rMul + o.rOff, i.gOff * o.gMul + o.gOff, i.bOff * o.bMul + o.bOff};
}

namespace {

// Rough text metrics for texts without a box: the headless backend has no fonts.
void measureText(const TextContent& t, double& w, double& h) {
    size_t lines = 1, cur = 0, longest = 0;
    for (unsigned char ch : t.text) {
        if (ch == '\n') {
            ++lines;
            cur = 0;
            continue;
        }
        if ((ch & 0xC0) != 0x80) ++cur;  // count code points, not bytes
        longest = std::max(longest, cur);
    }
    // Each axis takes the box's figure when it is positive and the estimate otherwise. Two lines
    // of 2 and 4 characters at size 20 measure 4 * 20 * 0.55 = 44 by 2 * 20 * 1.2 = 48.
    w = t.width > 0 ? t.width : double(longest) * t.size * 0.55;
    h = t.height > 0 ? t.height : double(lines) * t.size * 1.2;
}

// Drawn a little under the box's width: a backend's rounding never lets the text spill, and it keeps
// clear of the frame drawn round the box.
constexpr double kFitSlack = 0.94;

double lineWidth(const TextContent& t, const std::string& line, TextMetrics* metrics) {
    if (metrics) return metrics->lineWidth(t.font, t.size, t.bold, line);
    size_t points = 0;
    for (unsigned char ch : line)
        if ((ch & 0xC0) != 0x80) ++points;
    return double(points) * t.size * 0.55;
}

}  // namespace

double textFitScale(const TextContent& t, TextMetrics* metrics) {
    if (t.width <= 0 || t.text.empty()) return 1;
    double widest = 0;
    if (t.text.find('\n') == std::string::npos) {
        widest = lineWidth(t, t.text, metrics);
    } else {
        size_t start = 0;
        // start may equal the size once, for the empty line after a trailing newline; an end
        // clamped to the size then sets start one past it, which stops the loop.
        while (start <= t.text.size()) {
            size_t end = std::min(t.text.find('\n', start), t.text.size());
            widest = std::max(widest, lineWidth(t, t.text.substr(start, end - start), metrics));
            start = end + 1;
        }
    }
    return widest > t.width * (1 + 1e-9) ? t.width / widest * kFitSlack : 1;  // exactly full: as it is
}

std::optional<Rect> contentRect(const DisplayObject& d) {
    if (d.picture()) return Rect{0, 0, d.picture()->width, d.picture()->height};
    if (d.shape()) return Rect{0, 0, d.shape()->width, d.shape()->height};
    if (d.textContent()) {
        const TextContent& t = *d.textContent();
        double w, h;
        measureText(t, w, h);
        double x = 0;
        if (t.width <= 0) {  // no box: the origin is the anchor of the alignment
            if (t.align == TextAlign::Center) x = -w / 2;
            if (t.align == TextAlign::Right) x = -w;
        }
        return Rect{x, 0, w, h};
    }
    return std::nullopt;
}

Rect transformRect(const Matrix& m, const Rect& r) {
    double xs[4], ys[4];
    m.apply(r.x, r.y, xs[0], ys[0]);
    m.apply(r.x + r.width, r.y, xs[1], ys[1]);
    m.apply(r.x, r.y + r.height, xs[2], ys[2]);
    m.apply(r.x + r.width, r.y + r.height, xs[3], ys[3]);
    double x1 = std::min(std::min(xs[0], xs[1]), std::min(xs[2], xs[3]));
    double x2 = std::max(std::max(xs[0], xs[1]), std::max(xs[2], xs[3]));
    double y1 = std::min(std::min(ys[0], ys[1]), std::min(ys[2], ys[3]));
    double y2 = std::max(std::max(ys[0], ys[1]), std::max(ys[2], ys[3]));
    return {x1, y1, x2 - x1, y2 - y1};
}

namespace {

Rect intersect(const Rect& a, const Rect& b) {
    double x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
    double x2 = std::min(a.x + a.width, b.x + b.width), y2 = std::min(a.y + a.height, b.y + b.height);
    return {x1, y1, std::max(0.0, x2 - x1), std::max(0.0, y2 - y1)};
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

struct Builder {
    DrawList& list;
    size_t n = 0;
    // Inside a window: its stage-space box; content outside it is not listed.
    bool culling = false;
    Rect cull;
    TextMetrics* metrics = nullptr;
    bool visible(const Matrix& m, const Rect& content) const {
        return !culling || overlaps(transformRect(m, content), cull);
    }
    // Narrows the cull box for one scope: nested windows intersect, and the destructor puts the
    // former box back, so siblings drawn afterwards are not culled by it.
    struct SavedCull {
        Builder& b;
        bool culling;
        Rect cull;
        SavedCull(Builder& bb, const Rect& box) : b(bb), culling(bb.culling), cull(bb.cull) {
            b.cull = b.culling ? intersect(b.cull, box) : box;
            b.culling = true;
        }
        ~SavedCull() {
            b.culling = culling;
            b.cull = cull;
        }
    };
    DrawCommand& next(DrawCommand::Kind kind, const Matrix& m, double alpha, const ColorTransform& tint,
                      const DisplayObject& src) {
        // Slots left from the last frame are reused, and their strings keep their capacity. ref is
        // not reset here, so each caller must assign or clear it. The reference holds only until
        // the next call, which may move the vector.
        if (n == list.commands.size()) list.commands.emplace_back();
        DrawCommand& c = list.commands[n++];
        c.kind = kind;
        c.m = m;
        c.alpha = alpha;
        c.tint = tint;
        c.source = &src;
        c.x = c.y = c.width = c.height = 0;
        c.shapeContent = nullptr;
        c.textContent = nullptr;
        c.cached = false;
        c.version = 0;
        return c;
    }
};

void walk(const DisplayObject& d, const Matrix& parentM, double parentAlpha, const ColorTransform& parentTint,
          Builder& b);

void walkChildren(const std::vector<std::unique_ptr<DisplayObject>>& kids, const Matrix& m, double a,
                  const ColorTransform& t, Builder& b) {
    for (auto& c : kids) walk(*c, m, a, t, b);
}

void walkInner(const DisplayObject& d, const Matrix& m, double a, const ColorTransform& parentTint, Builder& b) {
    ColorTransform tint = d.tint.identity() ? parentTint : parentTint.identity() ? d.tint : compose(parentTint, d.tint);
    std::optional<Builder::SavedCull> saved;
    if (d.clipWindow()) {
        saved.emplace(b, transformRect(m, *d.clipWindow()));
        const Rect& r = *d.clipWindow();
        DrawCommand& c = b.next(DrawCommand::PushClip, m, a, tint, d);
        c.x = r.x;
        c.y = r.y;
        c.width = r.width;
        c.height = r.height;
        c.cached = d.clipCached();
        c.version = d.repaintCount();
        c.ref.clear();
    }
    std::optional<Rect> content =
        (b.culling && (d.picture() || d.shape() || d.textContent())) ? contentRect(d) : std::nullopt;
    // Only the element's own content is dropped: its children may reach into the window, so they
    // are walked either way.
    if (content && !b.visible(m, *content)) {
        // outside every window it is seen through
    } else if (d.picture()) {
        DrawCommand& c = b.next(DrawCommand::Picture, m, a, tint, d);
        c.width = d.picture()->width;
        c.height = d.picture()->height;
        c.ref.assign(d.picture()->image);
    } else if (d.shape()) {
        DrawCommand& c = b.next(DrawCommand::Shape, m, a, tint, d);
        c.width = d.shape()->width;
        c.height = d.shape()->height;
        c.shapeContent = &*d.shape();
        c.ref.clear();
    } else if (d.textContent()) {
        const TextContent& t = *d.textContent();
        Rect r = *contentRect(d);
        const double k = textFitScale(t, b.metrics);
        Matrix tm = m;
        if (k < 1) {
            // Scaled by k about the anchor of its alignment and the middle of its lines (texts are laid
            // out from the top of the box); in the scaled frame the box is 1/k as wide.
            double lines = 1 + double(std::count(t.text.begin(), t.text.end(), '\n'));
            double ax = t.align == TextAlign::Left     ? r.x
                        : t.align == TextAlign::Center ? r.x + r.width / 2
                                                       : r.x + r.width;
            double ay = r.y + lines * t.size * 1.2 / 2;
            // Keeps the anchor (ax, ay) in place. For centred text in a box 100 wide at x 0 with k
            // = 0.8, ax = 50, tx = 50 - 40 = 10, w = 125 and r.x = -12.5, which maps to 0.8 *
            // -12.5 + 10 = 0, the box's old left edge.
            tm = m * Matrix{k, 0, 0, k, ax - k * ax, ay - k * ay};
            double w = r.width / k;
            r = Rect{t.align == TextAlign::Left     ? r.x
                     : t.align == TextAlign::Center ? ax - w / 2
                                                    : ax - w,
                     r.y, w, r.height / k};
        }
        DrawCommand& c = b.next(DrawCommand::Text, tm, a, tint, d);
        c.x = r.x;
        c.y = r.y;
        c.width = r.width;
        c.height = r.height;
        c.textContent = &t;
        c.ref.assign(d.textContent()->text);
    }
    if (auto* sc = d.stateChildren()) walkChildren(*sc, m, a, tint, b);
    walkChildren(d.children(), m, a, tint, b);
    if (d.clipWindow()) {
        DrawCommand& c = b.next(DrawCommand::PopClip, m, a, tint, d);
        c.ref.clear();
    }
}

void walk(const DisplayObject& d, const Matrix& parentM, double parentAlpha, const ColorTransform& parentTint,
          Builder& b) {
    if (!d.visible) return;
    double a = parentAlpha * d.alpha;
    // Written as a negation so that a NaN alpha is skipped too; alpha multiplies downwards, so
    // nothing below a zero can show.
    if (!(a > 0)) return;
    Matrix local = localMatrix(d);
    if (!d.wrapWindow()) {
        walkInner(d, parentM * local, a, parentTint, b);
        return;
    }
    // Wrapping window (in the parent's units): the strip is drawn once per period where it meets
    // the window, clipped to the window.
    const Rect& w = *d.wrapWindow();
    DrawCommand& clip = b.next(DrawCommand::PushClip, parentM, a, parentTint, d);
    clip.x = w.x;
    clip.y = w.y;
    clip.width = w.width;
    clip.height = w.height;
    clip.ref.clear();
    Builder::SavedCull saved(b, transformRect(parentM, w));
    Rect bounds = d.localBounds();
    double period = d.wrapPeriod() > 0 ? d.wrapPeriod() : bounds.height * std::fabs(d.scaleY);
    double top = local.ty + bounds.y * d.scaleY;
    double bottom = top + bounds.height * d.scaleY;
    if (top > bottom) std::swap(top, bottom);
    if (period > 0 && std::isfinite(top)) {
        // The range of copies that could meet the window. For a window from 0 to 300 and a strip
        // from -250 to 150 with period 400, k runs from -1 to 2; the test below then keeps k = 0
        // (at -250) and k = 1 (at 150).
        double k0 = std::floor((w.y - bottom) / period), k1 = std::ceil((w.y + w.height - top) / period);
        for (double k = k0; k <= k1 && k - k0 < 64; ++k) {
            double y0 = top + k * period;
            if (y0 >= w.y + w.height || y0 + (bottom - top) <= w.y) continue;
            Matrix shift;
            shift.ty = k * period;
            // The shift sits between parentM and local, so copies move in the parent's units,
            // whatever the element's own scale.
            walkInner(d, parentM * shift * local, a, parentTint, b);
        }
    } else {
        walkInner(d, parentM * local, a, parentTint, b);
    }
    DrawCommand& pop = b.next(DrawCommand::PopClip, parentM, a, parentTint, d);
    pop.ref.clear();
}

}  // namespace

void buildDrawList(const DisplayObject& root, DrawList& list, TextMetrics* metrics) {
    Builder b{list, 0, false, Rect{}, metrics};
    walk(root, Matrix{}, 1.0, ColorTransform{}, b);
    // Drops the commands left over from a longer earlier frame.
    list.commands.resize(b.n);
}

}  // namespace vel

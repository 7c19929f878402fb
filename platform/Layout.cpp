// Loads screen layouts (assets/layouts/<screen>.json) into element trees; see docs/layouts.md.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/RuntimeImpl.h"

namespace vel {

namespace {

using json = nlohmann::json;

// Names of screens and pictures are relative paths below the assets folder: no "..", no absolute path.
bool safeRelativePath(const std::string& p) {
    // fopen would stop at an embedded NUL and open another name than the one checked here; a
    // backslash is a separator on Windows.
    if (p.empty() || p[0] == '/' || p.find('\\') != std::string::npos || p.find('\0') != std::string::npos)
        return false;
    // Each piece between slashes (a trailing slash ends the last one).
    for (size_t start = 0; start < p.size();) {
        const size_t slash = p.find('/', start);
        const std::string_view part(p.data() + start, (slash == std::string::npos ? p.size() : slash) - start);
        // "lobby/../x" fails on its second piece and "a//b" on the empty one; "a/" passes, since
        // no piece follows its slash.
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

// The whole file, or nothing when it cannot be opened. Plain stdio rather than streams: the web
// module then carries no iostream or locale code.
std::optional<std::string> readFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string out;
    char buf[16384];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

// Six digits get full alpha and eight carry their own: "#FF0000" gives 0xFFFF0000 and "#80FF0000"
// gives 0x80FF0000. Eight hex digits exactly fill 32 bits, so v cannot overflow.
std::optional<uint32_t> parseColor(const std::string& s) {
    if (s.size() != 7 && s.size() != 9) return std::nullopt;
    if (s[0] != '#') return std::nullopt;
    uint32_t v = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = uint32_t(c - 'A' + 10);
        else
            return std::nullopt;
        v = v * 16 + d;
    }
    if (s.size() == 7) v |= 0xFF000000u;
    return v;
}

// The number at the start of an SVG length ("970", "970px", "12.5"); nothing for percentages.
std::optional<double> svgLength(const std::string& s) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // Nothing parsed, zero, a negative number or NaN gives no length, and so does a unit such as
    // in "50%" or "2em"; pictureSize() then turns to the viewBox.
    if (end == s.c_str() || !(v > 0)) return std::nullopt;
    std::string unit(end);
    if (!unit.empty() && unit != "px") return std::nullopt;
    return v;
}

// Finds the quoted value of one attribute in the text of a tag. The name must follow white space
// and be followed by an equals sign, so "width" does not match inside "stroke-width". A failed
// match moves on to the next occurrence; the value is returned without its quotes and with
// entities undecoded.
std::optional<std::string> svgAttribute(const std::string& tag, const std::string& name) {
    size_t pos = 0;
    while ((pos = tag.find(name, pos)) != std::string::npos) {
        bool startOk =
            pos > 0 && (tag[pos - 1] == ' ' || tag[pos - 1] == '\n' || tag[pos - 1] == '\t' || tag[pos - 1] == '\r');
        size_t p = pos + name.size();
        while (p < tag.size() && tag[p] == ' ') ++p;
        if (startOk && p < tag.size() && tag[p] == '=') {
            ++p;
            while (p < tag.size() && tag[p] == ' ') ++p;
            if (p < tag.size() && (tag[p] == '"' || tag[p] == '\'')) {
                char q = tag[p];
                size_t e = tag.find(q, p + 1);
                if (e != std::string::npos) return tag.substr(p + 1, e - p - 1);
            }
        }
        pos += name.size();
    }
    return std::nullopt;
}

// Carries one load: loadScreen() handles a layout and its templates, build() makes each element,
// and apply() sets keys and, through applyChildren() and applyStates(), calls build() again.
// Parsed documents and picture sizes go into the runtime's caches and outlive the loader; fail()
// reports a mistake as a LayoutError naming screen and element.
struct Loader {
    Runtime& rt;
    Runtime::Impl& impl;
    std::vector<DisplayObject*> kindBuilt;  // told onLayoutBuilt() once the whole layout is built

    [[noreturn]] void fail(const std::string& screen, const std::string& element, const std::string& what) {
        throw LayoutError(screen, element, what);
    }

    // Returns the cached document, or reads and caches it; a failure throws before anything is
    // stored, so a later call tries the file again. loadScreen() holds the reference while it
    // loads templates, so the cache must keep references valid when entries are added.
    const json& document(const std::string& screen) {
        auto it = impl.layoutCache.find(screen);
        if (it != impl.layoutCache.end()) return it->second;
        if (!safeRelativePath(screen)) fail(screen, "", "not a valid screen name");
        std::string file = rt.assetsDir() + "/layouts/" + screen + ".json";
        const std::optional<std::string> text = readFile(file);
        if (!text) fail(screen, "", "layout file " + file + " not found");
        json j;
        try {
            // No callback, exceptions on, and comments in the file accepted.
            j = json::parse(*text, nullptr, true, /*ignore_comments=*/true);
        } catch (const json::parse_error& e) {
            fail(screen, "", std::string("malformed JSON: ") + e.what());
        }
        if (!j.is_object()) fail(screen, "", "the layout must be a JSON object");
        return impl.layoutCache.emplace(screen, std::move(j)).first->second;
    }

    // Gives a picture's own size, from the cache, then from the SVG file's opening tag, or, when
    // the file cannot be opened, from the size list. A file that opens but yields no size is an
    // error and does not fall back on the list.
    std::pair<double, double> pictureSize(const std::string& screen, const std::string& element,
                                          const std::string& image) {
        auto it = impl.pictureSizes.find(image);
        if (it != impl.pictureSizes.end()) return it->second;
        std::string file = rt.assetsDir() + "/images/" + image;
        const std::optional<std::string> read = readFile(file);
        if (!read) {
            auto& index = pictureIndex();
            auto at = index.find(image);
            if (at == index.end()) fail(screen, element, "picture file images/" + image + " not found");
            impl.pictureSizes.emplace(image, at->second);
            return at->second;
        }
        const std::string& text = *read;
        size_t open = text.find("<svg");
        size_t close = open == std::string::npos ? std::string::npos : text.find('>', open);
        std::pair<double, double> size{0, 0};
        if (close != std::string::npos) {
            // svgAttribute() wants white space before a name, so the added space lets one at the
            // very start of the tag text match.
            std::string tag = " " + text.substr(open + 4, close - open - 4);
            auto w = svgAttribute(tag, "width"), h = svgAttribute(tag, "height");
            std::optional<double> wv = w ? svgLength(*w) : std::nullopt, hv = h ? svgLength(*h) : std::nullopt;
            // Both lengths are needed: with one missing, or given as a percentage, the viewBox
            // decides. "0,0,970,600" becomes four spaced numbers and gives 970 by 600.
            if (wv && hv) {
                size = {*wv, *hv};
            } else if (auto vb = svgAttribute(tag, "viewBox")) {
                std::string s = *vb;
                for (char& c : s)
                    if (c == ',') c = ' ';
                // Four numbers apart by spaces: min-x, min-y, width, height.
                double v[4];
                const char* at = s.c_str();
                int got = 0;
                for (char* end = nullptr; got < 4; ++got, at = end) {
                    v[got] = std::strtod(at, &end);
                    // Stopping early leaves got below 4, and the partly filled v is then not read.
                    if (end == at || !std::isfinite(v[got])) break;
                }
                if (got == 4 && v[2] > 0 && v[3] > 0) size = {v[2], v[3]};
            }
        }
        if (!(size.first > 0 && size.second > 0))
            fail(screen, element, "picture images/" + image + " has no width/height or viewBox");
        impl.pictureSizes.emplace(image, size);
        return size;
    }

    // Lines "width height path" (path below images/); a line that is not one is skipped.
    const std::map<std::string, std::pair<double, double>>& pictureIndex() {
        // Built on first use and kept; a missing list file leaves an empty index, so it is not
        // read again.
        if (impl.pictureIndex) return *impl.pictureIndex;
        auto& index = impl.pictureIndex.emplace();
        const std::string text = readFile(rt.assetsDir() + "/picture-sizes.txt").value_or("");
        for (size_t start = 0; start < text.size();) {
            size_t eol = text.find('\n', start);
            if (eol == std::string::npos) eol = text.size();
            const std::string line = text.substr(start, eol - start);
            start = eol + 1;
            char* end = nullptr;
            const double w = std::strtod(line.c_str(), &end);
            const char* rest = end;
            const double h = std::strtod(rest, &end);
            // "120 80 lobby/a b.svg" gives w 120, h 80 and the path after one space, inner spaces
            // included. end equals rest when the second number is missing. With a repeated path
            // the first line wins, as emplace() keeps the existing entry.
            if (end == rest || !(w > 0 && h > 0) || *end != ' ' || end[1] == '\0') continue;
            index.emplace(std::string(end + 1), std::pair{w, h});
        }
        return index;
    }

    double number(const std::string& screen, const std::string& el, const std::string& key, const json& v) {
        if (!v.is_number()) fail(screen, el, "'" + key + "' must be a number");
        return v.get<double>();
    }
    bool boolean(const std::string& screen, const std::string& el, const std::string& key, const json& v) {
        if (!v.is_boolean()) fail(screen, el, "'" + key + "' must be true or false");
        return v.get<bool>();
    }
    std::string string(const std::string& screen, const std::string& el, const std::string& key, const json& v) {
        if (!v.is_string()) fail(screen, el, "'" + key + "' must be a string");
        return v.get<std::string>();
    }
    uint32_t color(const std::string& screen, const std::string& el, const std::string& key, const json& v) {
        auto c = v.is_string() ? parseColor(v.get<std::string>()) : std::nullopt;
        if (!c) fail(screen, el, "'" + key + "' must be a colour \"#RRGGBB\" or \"#AARRGGBB\"");
        return *c;
    }
    // extra names the further keys the caller reads itself; they pass here unchecked. Other
    // unknown keys fail unless they start with an underscore. width and height are required, x and
    // y may be left out.
    Rect rect(const std::string& screen, const std::string& el, const std::string& key, const json& v,
              std::initializer_list<const char*> extra) {
        if (!v.is_object()) fail(screen, el, "'" + key + "' must be an object with x, y, width, height");
        Rect r;
        for (auto& [k, val] : v.items()) {
            if (k == "x")
                r.x = number(screen, el, key + ".x", val);
            else if (k == "y")
                r.y = number(screen, el, key + ".y", val);
            else if (k == "width")
                r.width = number(screen, el, key + ".width", val);
            else if (k == "height")
                r.height = number(screen, el, key + ".height", val);
            else {
                bool known = false;
                for (const char* e : extra) known = known || k == e;
                if (!known && k[0] != '_') fail(screen, el, "unknown key '" + key + "." + k + "'");
            }
        }
        if (!v.contains("width") || !v.contains("height")) fail(screen, el, "'" + key + "' needs a width and a height");
        return r;
    }

    // Builds the path shown in errors. An unnamed element stands as its index: the third child of
    // "buttonCont" is "buttonCont.[2]".
    static std::string childPath(const std::string& parent, const std::string& name, size_t index) {
        std::string part = name.empty() ? "[" + std::to_string(index) + "]" : name;
        return parent.empty() ? part : parent + "." + part;
    }

    enum class Mode { Element, Root, Set };

    // Applies the keys of an element object (or of a "set" entry, or of a layout's top level).
    void apply(DisplayObject& d, const json& obj, const std::string& screen, const std::string& el, Mode mode);

    // Makes one element in a fixed order: name, kind, type, then the rest. Type comes before
    // apply() because keys such as "fill" or "text" need content of their kind to exist already.
    std::unique_ptr<DisplayObject> build(const json& e, const std::string& screen, const std::string& parentPath,
                                         size_t index) {
        std::string provisional = childPath(parentPath, "", index);
        if (!e.is_object()) fail(screen, provisional, "an element must be an object");
        std::string name;
        if (e.contains("name")) name = string(screen, provisional, "name", e["name"]);
        std::string el = childPath(parentPath, name, index);
        std::string type = "group";
        if (e.contains("type")) type = string(screen, el, "type", e["type"]);
        std::string kind = e.contains("kind") ? string(screen, el, "kind", e["kind"]) : "";
        auto factory = kind.empty() ? impl.kinds.end() : impl.kinds.find(kind);
        if (!kind.empty() && factory == impl.kinds.end())
            fail(screen, el, "unknown kind '" + kind + "': none is registered under that name");
        auto d = kind.empty() ? std::make_unique<DisplayObject>(rt, name) : factory->second(rt, name);
        if (!d) fail(screen, el, "kind '" + kind + "' built no element");
        // Noted before apply() builds the children, so onLayoutBuilt() later reaches an element
        // before its descendants.
        if (!kind.empty()) kindBuilt.push_back(d.get());
        if (type == "picture") {
            if (!e.contains("image")) fail(screen, el, "a picture needs an 'image'");
            // Empty for now: apply() fills in the image and works out a size that is not given.
            d->setPicture(PictureContent{});
        } else if (type == "rect" || type == "roundRect" || type == "ellipse") {
            ShapeContent s;
            s.kind = type == "rect"        ? ShapeContent::Rect
                     : type == "roundRect" ? ShapeContent::RoundRect
                                           : ShapeContent::Ellipse;
            d->setShape(s);
        } else if (type == "text") {
            d->setTextContent(TextContent{});
        } else if (type != "group") {
            fail(screen, el, "unknown type '" + type + "'");
        }
        apply(*d, e, screen, el, Mode::Element);
        return d;
    }

    // `given`, when set, stands for the screen's own file (its templates still come from theirs).
    void loadScreen(DisplayObject& root, const std::string& screen, std::vector<std::string>& chain,
                    const json* given = nullptr) {
        const json& j = given ? *given : document(screen);
        // A document from the cache was checked when it was read; one passed in as given was not.
        if (!j.is_object()) fail(screen, "", "the layout must be a JSON object");
        if (j.contains("extends")) {
            std::string base = string(screen, "", "extends", j["extends"]);
            // chain holds the screens being loaded, from the first one down. If A extends B and B
            // extends A, loading B finds A in it and fails instead of recursing without end.
            // Entries are popped afterwards, so finished templates do not count.
            for (auto& s : chain)
                if (s == base) fail(screen, "", "'extends' cycle through '" + base + "'");
            chain.push_back(base);
            // The template goes first, so this screen's keys overwrite its values and this
            // screen's children are added above its children.
            loadScreen(root, base, chain);
            chain.pop_back();
        }
        apply(root, j, screen, "", Mode::Root);
        // "set" waits until the children exist, so its paths may name elements of the template or
        // of this screen.
        if (j.contains("set")) {
            const json& set = j["set"];
            if (!set.is_object()) fail(screen, "", "'set' must be an object of element paths");
            for (auto& [path, props] : set.items()) {
                DisplayObject* target = root.tryFind(path);
                if (!target) fail(screen, path, "'set' names no element");
                if (!props.is_object()) fail(screen, path, "a 'set' entry must be an object");
                apply(*target, props, screen, path, Mode::Set);
            }
        }
    }
};

// A key being applied, with what apply() gathers across an object's keys.
struct KeyContext {
    // Most members are references into the running apply(), so a context serves one key and must
    // not be kept.
    Loader& loader;
    DisplayObject& d;
    const std::string& screen;
    const std::string& el;
    const std::string& key;
    // Index 0 is set when a width was given, index 1 for a height.
    bool (&sizeGiven)[2];
    const json*& stateKey;

    [[noreturn]] void fail(const std::string& what) const { loader.fail(screen, el, what); }
};

// Readers: each checks the value's JSON type and names the key in its error.
double readNumber(const KeyContext& c, const json& v) { return c.loader.number(c.screen, c.el, c.key, v); }
bool readBoolean(const KeyContext& c, const json& v) { return c.loader.boolean(c.screen, c.el, c.key, v); }
std::string readString(const KeyContext& c, const json& v) { return c.loader.string(c.screen, c.el, c.key, v); }
uint32_t readColor(const KeyContext& c, const json& v) { return c.loader.color(c.screen, c.el, c.key, v); }
TextAlign readAlign(const KeyContext& c, const json& v) {
    std::string a = readString(c, v);
    if (a == "left") return TextAlign::Left;
    if (a == "center") return TextAlign::Center;
    if (a == "right") return TextAlign::Right;
    c.fail("'align' must be left, center or right");
}

// The kinds of content a key may edit: how to read and replace it, and how an error names it.
struct PictureKind {
    // No what here: contentField() is used for shapes and texts, and pictures go through
    // applyImage() and applySize().
    static const std::optional<PictureContent>& get(const DisplayObject& d) { return d.picture(); }
    static void set(DisplayObject& d, PictureContent p) { d.setPicture(std::move(p)); }
};
struct ShapeKind {
    static constexpr const char* what = "a shape";
    static const std::optional<ShapeContent>& get(const DisplayObject& d) { return d.shape(); }
    static void set(DisplayObject& d, ShapeContent s) { d.setShape(std::move(s)); }
};
struct TextKind {
    static constexpr const char* what = "a text";
    static const std::optional<TextContent>& get(const DisplayObject& d) { return d.textContent(); }
    static void set(DisplayObject& d, TextContent t) { d.setTextContent(std::move(t)); }
};

// Changes a copy of the element's content of that kind and puts it back.
template <class Kind, class Change> void edit(DisplayObject& d, Change change) {
    // The getters give const access, so a change goes through a copy and the element's setter. The
    // content must exist, as an empty optional may not be dereferenced; callers test for it first.
    auto content = *Kind::get(d);
    change(content);
    Kind::set(d, std::move(content));
}

// Keys that set a field of the element, or of its content of one kind (an error on another kind).
template <auto Field, auto Read> void ownField(KeyContext& c, const json& v) { c.d.*Field = Read(c, v); }
template <class Kind, auto Field, auto Read> void contentField(KeyContext& c, const json& v) {
    if (!Kind::get(c.d)) c.fail("'" + c.key + "' on an element that is not " + Kind::what);
    // Read before edit() so that a value of the wrong type throws while the content is still as it
    // was.
    auto value = Read(c, v);
    edit<Kind>(c.d, [&](auto& content) { content.*Field = std::move(value); });
}

void applyImage(KeyContext& c, const json& v) {
    std::string image = readString(c, v);
    if (!safeRelativePath(image)) c.fail("'image' must be a path below images/");
    if (!c.d.picture() && (c.d.shape() || c.d.textContent())) c.fail("'image' on an element that is not a picture");
    // A copy of the present picture keeps its size, so a "set" entry that changes only the image
    // draws the new one at the old size. A group turns into a picture here.
    PictureContent p = c.d.picture() ? *c.d.picture() : PictureContent{};
    p.image = image;
    c.d.setPicture(p);
}

// width or height: the size of the element's content, whatever its kind; a group has none.
template <bool Width> void applySize(KeyContext& c, const json& v) {
    double n = readNumber(c, v);
    // Recorded even for 0, so apply() does not replace a size the layout gives with the picture's
    // own.
    c.sizeGiven[Width ? 0 : 1] = true;
    auto size = [&](auto& content) { (Width ? content.width : content.height) = n; };
    if (c.d.picture()) {
        edit<PictureKind>(c.d, size);
    } else if (c.d.shape()) {
        edit<ShapeKind>(c.d, size);
    } else if (c.d.textContent()) {
        edit<TextKind>(c.d, size);
    } else {
        c.fail("'" + c.key + "' on a group (it has no size of its own)");
    }
}

void applyChildren(KeyContext& c, const json& v) {
    if (!v.is_array()) c.fail("'children' must be an array");
    // Numbers go on from the children already there: after three from a template, the first new
    // one is reported as [3] when it has no name.
    size_t base = c.d.numChildren();
    for (size_t i = 0; i < v.size(); ++i) c.d.addChild(c.loader.build(v[i], c.screen, c.el, base + i));
}

// On an element that has none yet, also by "set": a screen may give an element of its template
// its states; it never replaces states an element already has.
void applyStates(KeyContext& c, const json& v) {
    if (!v.is_array() || v.empty()) c.fail("'states' must be a non-empty array");
    if (c.d.numStates() > 0) c.fail("the element already has its states");
    for (size_t i = 0; i < v.size(); ++i) {
        const json& s = v[i];
        // States count from 1 in errors: the second state of "door" is "door#2".
        std::string sp = c.el + "#" + std::to_string(i + 1);
        if (!s.is_object()) c.loader.fail(c.screen, sp, "a state must be an object");
        std::string label;
        std::vector<std::unique_ptr<DisplayObject>> kids;
        for (auto& [sk, sv] : s.items()) {
            if (sk == "label")
                label = c.loader.string(c.screen, sp, "label", sv);
            else if (sk == "children") {
                if (!sv.is_array()) c.loader.fail(c.screen, sp, "'children' must be an array");
                // Elements in a state are named in errors under the owning element, without the
                // state's number.
                for (size_t k = 0; k < sv.size(); ++k) kids.push_back(c.loader.build(sv[k], c.screen, c.el, k));
            } else if (sk[0] != '_')
                c.loader.fail(c.screen, sp, "unknown key '" + sk + "' in a state");
        }
        c.d.addState(label, std::move(kids));
    }
}

// The state shown at load is chosen after every key, when the states exist.
void applyState(KeyContext& c, const json& v) { c.stateKey = &v; }

void applyWrap(KeyContext& c, const json& v) {
    Rect r = c.loader.rect(c.screen, c.el, c.key, v, {"period"});
    // rect() lets "period" through and it is read here; left out, it is 0, which stands for the
    // element's own height.
    double period = v.contains("period") ? c.loader.number(c.screen, c.el, "wrap.period", v["period"]) : 0;
    c.d.setWrapWindow(r, period);
}

void applyClip(KeyContext& c, const json& v) {
    Rect r = c.loader.rect(c.screen, c.el, c.key, v, {"cached"});
    bool cached = v.contains("cached") ? c.loader.boolean(c.screen, c.el, "clip.cached", v["cached"]) : false;
    c.d.setClipWindow(r, cached);
}

// Where a key may stand: anywhere, only in an element (read by build()), only at the top of a layout
// (read by loadScreen()), or anywhere but in a "set" entry.
enum class Where { Anywhere, ElementOnly, RootOnly, NotInSet };

// Every key a layout object may hold (docs/layouts.md); any other key is an error. apply is empty
// for the keys read elsewhere.
struct KeyRule {
    const char* key;
    Where where;
    void (*apply)(KeyContext&, const json&);
};
// A new key needs one row here. A row with a null handler is accepted in silence, so it also needs
// code in build() or loadScreen() that reads it. layoutKeys() hands out the names from the same
// table.
const KeyRule kKeys[] = {
    {"name", Where::ElementOnly, nullptr},
    {"type", Where::ElementOnly, nullptr},
    {"kind", Where::ElementOnly, nullptr},
    {"extends", Where::RootOnly, nullptr},
    {"set", Where::RootOnly, nullptr},
    {"x", Where::Anywhere, ownField<&DisplayObject::x, readNumber>},
    {"y", Where::Anywhere, ownField<&DisplayObject::y, readNumber>},
    {"scaleX", Where::Anywhere, ownField<&DisplayObject::scaleX, readNumber>},
    {"scaleY", Where::Anywhere, ownField<&DisplayObject::scaleY, readNumber>},
    {"rotation", Where::Anywhere, ownField<&DisplayObject::rotation, readNumber>},
    {"alpha", Where::Anywhere, ownField<&DisplayObject::alpha, readNumber>},
    {"pivotX", Where::Anywhere, ownField<&DisplayObject::pivotX, readNumber>},
    {"pivotY", Where::Anywhere, ownField<&DisplayObject::pivotY, readNumber>},
    {"visible", Where::Anywhere, ownField<&DisplayObject::visible, readBoolean>},
    {"input", Where::Anywhere, ownField<&DisplayObject::input, readBoolean>},
    {"image", Where::Anywhere, applyImage},
    {"width", Where::Anywhere, applySize<true>},
    {"height", Where::Anywhere, applySize<false>},
    {"fill", Where::Anywhere, contentField<ShapeKind, &ShapeContent::fill, readColor>},
    {"stroke", Where::Anywhere, contentField<ShapeKind, &ShapeContent::stroke, readColor>},
    {"strokeWidth", Where::Anywhere, contentField<ShapeKind, &ShapeContent::strokeWidth, readNumber>},
    {"radius", Where::Anywhere, contentField<ShapeKind, &ShapeContent::radius, readNumber>},
    {"text", Where::Anywhere, contentField<TextKind, &TextContent::text, readString>},
    {"font", Where::Anywhere, contentField<TextKind, &TextContent::font, readString>},
    {"size", Where::Anywhere, contentField<TextKind, &TextContent::size, readNumber>},
    {"bold", Where::Anywhere, contentField<TextKind, &TextContent::bold, readBoolean>},
    {"color", Where::Anywhere, contentField<TextKind, &TextContent::color, readColor>},
    {"align", Where::Anywhere, contentField<TextKind, &TextContent::align, readAlign>},
    {"children", Where::Anywhere, applyChildren},
    {"states", Where::Anywhere, applyStates},
    {"state", Where::Anywhere, applyState},
    {"wrap", Where::Anywhere, applyWrap},
    {"clip", Where::Anywhere, applyClip},
};

// Runs in two steps: the handlers act key by key, then whatever depends on several keys (a
// picture's size, the state shown) is settled.
void Loader::apply(DisplayObject& d, const json& obj, const std::string& screen, const std::string& el, Mode mode) {
    bool sizeGiven[2] = {false, false};
    const json* stateKey = nullptr;
    // nlohmann::json keeps object keys sorted by default, so they come in alphabetical order, not
    // in the file's: "children" before "width", and "state" before "states". That is why the state
    // waits in stateKey until after the loop.
    for (auto& [key, v] : obj.items()) {
        if (key.empty() || key[0] == '_') continue;  // "_note": free-form remarks
        const KeyRule* rule = nullptr;
        for (const KeyRule& r : kKeys)
            if (key == r.key) rule = &r;
        if (!rule) fail(screen, el, "unknown key '" + key + "'");
        // build() reads the ElementOnly keys; at the top of a layout or in a "set" entry nothing
        // would read them.
        if (rule->where == Where::ElementOnly && mode != Mode::Element)
            fail(screen, el, "'" + key + "' cannot be changed here");
        if (rule->where == Where::RootOnly && mode != Mode::Root)
            fail(screen, el, "'" + key + "' is only allowed at the top of a layout");
        if (rule->where == Where::NotInSet && mode == Mode::Set)
            fail(screen, el, "'" + key + "' cannot be changed by 'set'");
        if (!rule->apply) continue;
        KeyContext c{*this, d, screen, el, key, sizeGiven, stateKey};
        rule->apply(c, v);
    }
    if (d.picture() && d.picture()->image.empty()) fail(screen, el, "a picture needs an 'image'");
    // Looks up the picture's own size when a dimension is still missing. Each axis is filled by
    // itself, without keeping proportions: a 200 by 100 picture with only a "width" of 50 becomes
    // 50 by 100.
    if (d.picture() && (!sizeGiven[0] || !sizeGiven[1]) && (d.picture()->width <= 0 || d.picture()->height <= 0)) {
        auto [w, h] = pictureSize(screen, el, d.picture()->image);
        PictureContent p = *d.picture();
        if (!sizeGiven[0] && p.width <= 0) p.width = w;
        if (!sizeGiven[1] && p.height <= 0) p.height = h;
        d.setPicture(p);
    } else if (d.picture() && mode == Mode::Element) {
        // Called for its error alone: it throws when no size can be found for the picture.
        pictureSize(screen, el, d.picture()->image);  // the file must exist even with a given size
    }
    if (stateKey) {
        if (stateKey->is_number_integer() || stateKey->is_number_unsigned()) {
            // The range is checked here because gotoAndStop() would clamp the number and hide a
            // mistake in the layout.
            int n = stateKey->get<int>();
            if (n < 1 || size_t(n) > d.numStates())
                fail(screen, el,
                     "'state' " + std::to_string(n) + " is out of range (1.." + std::to_string(d.numStates()) + ")");
            d.gotoAndStop(n);
        } else if (stateKey->is_string()) {
            std::string label = stateKey->get<std::string>();
            bool found = false;
            // Numbers start at 1; where labels repeat, the first state with the label is shown.
            for (size_t i = 1; i <= d.numStates() && !found; ++i)
                if (d.stateLabel(int(i)) == label) {
                    d.gotoAndStop(int(i));
                    found = true;
                }
            if (!found) fail(screen, el, "no visual state labelled '" + label + "'");
        } else {
            fail(screen, el, "'state' must be a number or a label");
        }
    }
}

}  // namespace

// The names come in table order, those read by build() and loadScreen() included.
std::vector<std::string> layoutKeys() {
    std::vector<std::string> out;
    for (const KeyRule& r : kKeys) out.push_back(r.key);
    return out;
}

std::unique_ptr<DisplayObject> Runtime::loadLayout(const std::string& screen) {
    auto root = std::make_unique<DisplayObject>(*this, screen);
    loadLayoutInto(*root, screen);
    return root;
}

const nlohmann::json& Runtime::layoutDocument(const std::string& screen) {
    // The loader is temporary; the reference points into the runtime's cache and stays good after
    // it is gone.
    Loader loader{*this, *impl_, {}};
    return loader.document(screen);
}

void Runtime::loadLayoutInto(DisplayObject& target, const std::string& screen) {
    loadLayoutInto(target, screen, layoutDocument(screen));
}

// Adds the layout to a target that may already hold children; they stay, and the new ones come
// above. An error part-way leaves the target with what was applied before it.
void Runtime::loadLayoutInto(DisplayObject& target, const std::string& screen, const nlohmann::json& layout) {
    Loader loader{*this, *impl_, {}};
    // The screen itself starts the chain, so a template that extends back to it, or a layout
    // extending itself, is caught.
    std::vector<std::string> chain{screen};
    loader.loadScreen(target, screen, chain, &layout);
    if (target.name().empty()) target.setName(screen);
    RuntimeAccess::screen(target) = screen;
    // Runs last, so the hooks find the templates, keys and "set" entries applied and the screen
    // name recorded.
    for (DisplayObject* d : loader.kindBuilt) d->onLayoutBuilt();
}

}  // namespace vel

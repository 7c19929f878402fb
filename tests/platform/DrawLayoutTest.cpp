// The page's draw-command layout (js/draw-layout.js, written by the build from
// platform/web/DrawLayout.h) against the numbers the compiler gives the header's enums.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/web/DrawLayout.h"

using namespace vel::draw_layout;
using Entries = std::vector<std::pair<std::string, int>>;

namespace {
std::string generated() {
    std::ifstream in(VEL_DRAW_LAYOUT_JS);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The entries of `export const name = Object.freeze({ A: 0, ... })`, in their order.
Entries object(const std::string& js, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(js, m, std::regex("export const " + name + " = Object\\.freeze\\(\\{([^}]*)\\}\\);")))
        return {};
    Entries out;
    const std::string body = m[1];
    const std::regex entry("([A-Za-z_][A-Za-z0-9_]*): ([0-9]+)");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), entry); it != std::sregex_iterator(); ++it)
        out.emplace_back((*it)[1], std::stoi((*it)[2]));
    return out;
}

// The value of `export const name = N;`, or -1.
int number(const std::string& js, const std::string& name) {
    std::smatch m;
    return std::regex_search(js, m, std::regex("export const " + name + " = ([0-9]+);")) ? std::stoi(m[1]) : -1;
}
}  // namespace

TEST(DrawLayout, PageLayoutMatchesTheHeader) {
    const std::string js = generated();
    ASSERT_FALSE(js.empty()) << "no " << VEL_DRAW_LAYOUT_JS;

#define ENTRY(ns, name) {#name, ns::name},
#define SLOT_ENTRY(name) ENTRY(slot, name)
#define ALIAS_ENTRY(name, of) ENTRY(slot, name)
#define KIND_ENTRY(name) ENTRY(kind, name)
#define SHAPE_ENTRY(name) ENTRY(shape, name)
    const Entries slots = {VEL_DRAW_SLOTS(SLOT_ENTRY) VEL_DRAW_ALIASES(ALIAS_ENTRY)};
    const Entries kinds = {VEL_DRAW_KINDS(KIND_ENTRY)};
    const Entries shapes = {VEL_DRAW_SHAPES(SHAPE_ENTRY)};
#undef ENTRY

    EXPECT_EQ(object(js, "SLOT"), slots);
    EXPECT_EQ(object(js, "KIND"), kinds);
    EXPECT_EQ(object(js, "SHAPE"), shapes);
    EXPECT_EQ(number(js, "STRIDE"), kStride);
    EXPECT_EQ(number(js, "CACHED_WINDOW"), kCachedWindow);
    // The slots the page reads for a cached window are the header's.
    EXPECT_EQ(slot::CacheFlag, slot::ShapeKind);
    EXPECT_EQ(slot::CacheVersion, slot::Fill);
}

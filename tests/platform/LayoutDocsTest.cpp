// docs/layouts.md lists exactly the keys the layout loader's table accepts: a key added to one and
// not the other fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/LayoutError.h"

TEST(LayoutDocs, ListTheKeysOfTheLoader) {
    std::ifstream in(VELMORA_LAYOUT_DOC);
    ASSERT_TRUE(in) << VELMORA_LAYOUT_DOC;
    std::set<std::string> documented;
    std::string line;
    bool inElementTable = false;
    const std::regex topKey(R"re(^  "(\w+)":)re");  // a key at the top of the example layout
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, topKey)) documented.insert(m[1]);
        if (line.rfind("| key |", 0) == 0)
            inElementTable = true;
        else if (line.rfind('|', 0) != 0)
            inElementTable = false;
        if (!inElementTable || line.rfind("| `", 0) != 0) continue;
        // The first cell: `x`, `y`, `scaleX` ...
        std::string cell = line.substr(1, line.find('|', 1) - 1);
        std::stringstream ss(cell);
        std::string piece;
        for (int i = 0; std::getline(ss, piece, '`'); ++i)
            if (i % 2) documented.insert(piece);
    }
    auto keys = vel::layoutKeys();
    EXPECT_EQ(documented, std::set<std::string>(keys.begin(), keys.end()));
}

// docs/velmora-script.md lists the commands, element properties and call kinds the interpreter's
// tables hold: a row added to one and not the other fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Script.h"
#include "platform/headless/CallLog.h"

namespace {

// The table rows of the section that starts with HEADING, each split into cells ("\|" stays inside one).
std::vector<std::vector<std::string>> rows(const std::string& heading) {
    std::ifstream in(VELMORA_SCRIPT_DOC);
    EXPECT_TRUE(in) << VELMORA_SCRIPT_DOC;
    std::vector<std::vector<std::string>> out;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (line.rfind('#', 0) == 0) inSection = line == heading;
        if (!inSection || line.rfind("| `", 0) != 0) continue;
        std::vector<std::string> cells{""};
        for (size_t i = 1; i < line.size(); ++i) {
            if (line[i] == '|' && line[i - 1] != '\\')
                cells.emplace_back();
            else
                cells.back() += line[i];
        }
        cells.pop_back();  // after the closing '|'
        out.push_back(cells);
    }
    return out;
}

// The `quoted` pieces of a cell.
std::vector<std::string> quotedPieces(const std::string& cell) {
    std::vector<std::string> out;
    std::stringstream ss(cell);
    std::string piece;
    for (int i = 0; std::getline(ss, piece, '`'); ++i)
        if (i % 2) out.push_back(piece);
    return out;
}

TEST(ScriptDocs, ListTheCommandsOfTheTable) {
    std::set<std::string> documented, table;
    for (auto& row : rows("## Commands"))
        for (auto& form : quotedPieces(row[0])) documented.insert(form.substr(0, form.find(' ')));
    for (auto& c : vel::scriptCommands()) table.insert(c.name);
    EXPECT_EQ(documented, table);
}

TEST(ScriptDocs, ListTheElementPropertiesOfTheTable) {
    std::set<std::string> documented, table;
    for (auto& row : rows("### WHAT"))
        if (row[0] == " `PATH.PROP` ")
            for (auto& p : quotedPieces(row[1]))
                if (p != "true" && p != "false") documented.insert(p);  // "(`true`/`false`)" names the values
    for (auto& p : vel::scriptProperties()) table.insert(p);
    EXPECT_FALSE(documented.empty());
    EXPECT_EQ(documented, table);
}

TEST(ScriptDocs, ListTheCallKindsOfTheRecorder) {
    std::set<std::string> documented, kinds(vel::kCallKinds.begin(), vel::kCallKinds.end());
    for (auto& row : rows("## Recorded calls"))
        for (auto& k : quotedPieces(row[0])) documented.insert(k);
    EXPECT_EQ(documented, kinds);
}

}  // namespace

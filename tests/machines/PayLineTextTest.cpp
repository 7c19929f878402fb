// Pay lines in the player's words: each machine's display names replace the rules' symbol names,
// counts make them plural, the pictures follow the symbols a line names, and velmora-par's sheet
// shows the same text as the pay chart.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "machines/Machines.h"
#include "machines/PayLineText.h"
#include "tools/par/Par.h"

namespace {

// Looks a pay line up by its id. An unknown id records a failure without ending the test and falls
// back to the first line, so the caller still gets a valid reference and goes on to its other
// cases. The machine must have at least one line for that fallback.
const vel::PayLine& lineOf(const vel::MachineDefinition& m, std::string_view id) {
    for (const vel::PayLine& l : m.lines)
        if (l.id == id) return l;
    ADD_FAILURE() << "no line " << id;
    return m.lines.front();
}

TEST(PayLineText, LinesReadInTheMachinesOwnNames) {
    // The pictures are symbol names in the order the text names them, repeated when the count is,
    // so "Two Jackpots + Red Seven" lists jackpot twice. A text that names a mix as a whole, such
    // as "Three Bars, any mix", has none.
    struct Case {
        const char* machine;
        const char* id;
        const char* text;
        std::vector<std::string> pictures;
    };
    const Case cases[] = {
        {"five", "1.2", "Three Silver Stars", {"secondWild", "secondWild", "secondWild"}},
        {"five", "5.8", "Jackpot + two High Symbols, any mix", {"jackpot"}},
        {"one", "2.1", "Two Jackpots + Red Seven", {"jackpot", "jackpot", "red7"}},
        {"one", "3.7", "Jackpot + a Cherry", {"jackpot", "cherry"}},
        {"one", "4", "Three Bars, any mix", {}},
        {"two", "5.7", "A Cherry + 100X", {"cherry", "multiplier"}},
        {"seven", "2.1", "Two Jackpots + 10X", {"jackpot", "jackpot", "multiplier"}},
        {"three", "1.2", "Three Clovers", {"topSymbol", "topSymbol", "topSymbol"}},
        {"four", "4.2", "Two Blueberries", {"singlePayer", "singlePayer"}},
        {"eight", "3.1", "Two 2X Wilds + Jackpot", {"double", "double", "jackpot"}},
        {"nine", "2.2", "Jackpot, 10X, Jackpot", {"jackpot", "bigMultiplier", "jackpot"}},
        {"nine", "2.4", "Outer Jackpots + Red Seven", {"jackpot", "jackpot", "red7"}},
        {"nine", "5 cherry", "Jackpot, middle Jackpot + Cherry", {"jackpot", "jackpot", "cherry"}},
        {"nine", "8c", "5X: two of Red Seven/Bar Seven", {"smallMultiplier", "red7", "barSeven"}},
        {"nine", "10.2", "Three of Single Bar/Bar Seven", {"1bar", "barSeven"}},
    };
    for (const Case& c : cases) {
        const vel::MachineDefinition& m = *vel::machineByName(c.machine);
        vel::PayLineShown s = vel::showPayLine(m, lineOf(m, c.id));
        EXPECT_EQ(s.text, c.text) << c.machine << " " << c.id;
        EXPECT_EQ(s.symbols, c.pictures) << c.machine << " " << c.id;
    }
}

TEST(PayLineText, NoLineOfAnyMachineShowsARuleNameAndEveryPictureIsOnItsReels) {
    for (const vel::MachineDefinition* m : vel::allMachines()) {
        // Names found on any reel of this machine, with unnamed places left out. That filter
        // matters below: two separators in a row, as in " + ", produce an empty word, which must
        // not count as a symbol name.
        std::set<std::string> onReels;
        for (const auto& reel : m->symbols)
            for (std::string_view s : reel)
                if (!s.empty()) onReels.emplace(s);
        for (const vel::PayLine& l : m->lines) {
            vel::PayLineShown s = vel::showPayLine(*m, l);
            // Word by word: no symbol name of the rules is left for the player to read.
            std::string word;
            // The added space ends the last word, which would otherwise never be checked. "Two 2X
            // Wilds + Jackpot" is tested as Two, 2X, Wilds and Jackpot. The comparison is
            // case-sensitive, so the display name Jackpot passes while the rule name jackpot
            // fails.
            for (char ch : s.text + " ") {
                // The cast is needed because isalnum is undefined for negative char values, which
                // bytes outside ASCII can have.
                if (std::isalnum(static_cast<unsigned char>(ch))) {
                    word += ch;
                    continue;
                }
                EXPECT_FALSE(onReels.count(word)) << m->name << " " << l.id << ": " << s.text;
                word.clear();
            }
            EXPECT_LE(s.symbols.size(), 3u) << m->name << " " << l.id;
            for (const std::string& p : s.symbols) EXPECT_TRUE(onReels.count(p)) << m->name << " " << l.id << " " << p;
        }
    }
}

TEST(PayLineText, TheSheetShowsEachLineAsTheChartDoes) {
    for (const vel::MachineDefinition* m : vel::allMachines()) {
        vel::par::Sheet sheet = vel::par::computeSheet(*m);
        // Sheet lines and machine lines are paired by index, so the sizes must agree before the
        // loop; a mismatch ends the test here.
        ASSERT_EQ(sheet.lines.size(), m->lines.size());
        for (size_t i = 0; i < m->lines.size(); ++i) {
            EXPECT_EQ(sheet.lines[i].text, vel::showPayLine(*m, m->lines[i]).text) << m->name;
            EXPECT_EQ(sheet.lines[i].label, m->lines[i].label) << m->name;
        }
    }
}

}  // namespace

// A pay line's label in the player's words (PayLineText.h).
#include "machines/PayLineText.h"

#include <cctype>

namespace vel {

namespace {

const SymbolName* nameOf(const MachineDefinition& m, std::string_view word) {
    for (const SymbolName& n : m.symbolNames)
        if (n.symbol == word) return &n;
    return nullptr;
}

bool isSymbol(const MachineDefinition& m, std::string_view word) {
    for (const auto& reel : m.symbols)
        for (std::string_view s : reel)
            if (!s.empty() && s == word) return true;
    return false;
}

}  // namespace

PayLineShown showPayLine(const MachineDefinition& m, const PayLine& line) {
    PayLineShown out;
    std::string_view label = line.label;
    int count = 0;  // 0: no count word before the next name
    size_t i = 0;
    while (i < label.size()) {
        // Copy separators (spaces and punctuation) as they stand.
        if (!std::isalnum(static_cast<unsigned char>(label[i]))) {
            out.text += label[i++];
            continue;
        }
        size_t j = i;
        while (j < label.size() && std::isalnum(static_cast<unsigned char>(label[j]))) ++j;
        std::string_view word = label.substr(i, j - i);
        i = j;
        if (word == "two" || word == "three") {
            count = word == "two" ? 2 : 3;
            out.text += word;
            continue;
        }
        const SymbolName* name = nameOf(m, word);
        bool plural = count > 1;
        int pictures = count > 0 ? count : 1;
        // "jackpots": several of a named symbol without a count (Machine Nine's two outer jackpots).
        if (!name && word.size() > 1 && word.back() == 's') {
            name = nameOf(m, word.substr(0, word.size() - 1));
            if (name) {
                plural = true;
                if (count == 0) pictures = 2;
            }
        }
        if (!name) {
            out.text += word;
            if (word != "a" && word != "one") count = 0;
            continue;
        }
        out.text += plural ? name->many : name->one;
        if (isSymbol(m, name->symbol))
            for (int k = 0; k < pictures; ++k) out.symbols.emplace_back(name->symbol);
        count = 0;
    }
    if (!out.text.empty()) out.text[0] = char(std::toupper(static_cast<unsigned char>(out.text[0])));
    return out;
}

}  // namespace vel

// Locale number formatting: numbers as the "en-US" locale shows them (5,000; 1,234.5).
#pragma once
#include <string>

namespace vel {

// Digits grouped by three with ",", at most three fraction digits (rounded half away from zero,
// trailing zeros dropped), "-" for negatives, "NaN" and "∞" as the locale writes them.
std::string formatEnUs(double amount);

}  // namespace vel

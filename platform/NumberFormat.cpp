/*
 * Splits a number into a whole part and rounded thousandths, writes each as digits and joins them.
 */
#include "NumberFormat.h"

#include <cmath>
#include <cstdio>

namespace vel {

std::string formatEnUs(double amount) {
    if (std::isnan(amount)) return "NaN";
    if (std::isinf(amount)) return amount < 0 ? "-\xE2\x88\x9E" : "\xE2\x88\x9E";
    bool negative = amount < 0;
    double a = std::fabs(amount);
    double whole = std::floor(a);
    long long milli = std::llround((a - whole) * 1000);
    // Rounding can reach a full unit: 1.9996 gives 1000 thousandths, carried over to make 2.
    if (milli >= 1000) {
        whole += 1;
        milli -= 1000;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", whole);
    std::string digits = buf, out;
    int lead = int(digits.size()) % 3;
    for (size_t i = 0; i < digits.size(); ++i) {
        // For 1234567 lead is 1, so commas go before indexes 1 and 4: 1,234,567.
        if (i != 0 && (int(i) - lead) % 3 == 0) out += ',';
        out += digits[i];
    }
    if (milli != 0) {
        std::snprintf(buf, sizeof buf, "%03lld", milli);
        std::string frac = buf;
        while (!frac.empty() && frac.back() == '0') frac.pop_back();
        out += "." + frac;
    }
    if (negative && out != "0") out = "-" + out;
    return out;
}

}  // namespace vel

/*
 * Checks the text forms of numbers, dates and stored values in both directions, then typed reads
 * from a Record. Formatted text must parse back to an equal value, and text outside the accepted
 * form must give an empty result rather than a best guess.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Value.h"

using namespace vel;

TEST(Value, NumbersPrintInTheShortestFormThatReadsBack) {
    // 0.1 + 0.2 needs 17 digits to read back and 1.15 only three, so no fixed precision passes
    // both. Negative zero loses its sign.
    struct Case {
        double v;
        const char* text;
    } cases[] = {{5000, "5000"},
                 {0.5, "0.5"},
                 {1.15, "1.15"},
                 {-3, "-3"},
                 {0, "0"},
                 {-0.0, "0"},
                 {0.1 + 0.2, "0.30000000000000004"},
                 {1e21, "1e+21"},
                 {123456789012, "123456789012"},
                 {2.5e-7, "2.5e-07"}};
    for (auto& c : cases) {
        EXPECT_EQ(formatNumber(c.v), c.text) << c.text;
        if (c.v != 0) EXPECT_EQ(std::strtod(formatNumber(c.v).c_str(), nullptr), c.v);
    }
}

TEST(Value, IsoDatesRoundTripAndRejectNonsense) {
    auto t = parseIso("2026-12-22T10:15:42.000");
    ASSERT_TRUE(t);
    EXPECT_EQ(formatIso(*t), "2026-12-22T10:15:42.000");
    EXPECT_EQ(parseIso("2026-12-22T10:15:42Z"), t);
    EXPECT_EQ(parseIso("1970-01-01T00:00:00.000")->ms, 0);
    // Times before 1970 must round down to the previous day; plain integer division would put -1
    // ms in day 0.
    EXPECT_EQ(formatIso(DateTime{-1}), "1969-12-31T23:59:59.999");
    EXPECT_EQ(parseIso("2024-02-29T00:00:00")->ms + 86400000, parseIso("2024-03-01T00:00:00")->ms);
    for (const char* bad : {"", "2026-12-22", "2026-13-01T00:00:00", "2025-02-29T00:00:00", "2026-12-22T24:00:00",
                            "2026-12-22T10:15:42.00", "2026-12-22T10:15:42.000+01:00", "x026-12-22T10:15:42"})
        EXPECT_FALSE(parseIso(bad)) << bad;
}

TEST(Value, StoredFormsReadBack) {
    Value values[] = {5000.0, 0.25, true, false, std::string("say \"hi\"\n"), DateTime{1766398542000}};
    for (auto& v : values) {
        auto back = parseValue(formatValue(v));
        ASSERT_TRUE(back) << formatValue(v);
        EXPECT_EQ(*back, v) << formatValue(v);
    }
    // Absent can be written but not read back: the list below refuses its text.
    EXPECT_EQ(formatValue(Absent{}), "absent");
    EXPECT_EQ(formatValue(DateTime{1766398542000}), "@2025-12-22T10:15:42.000");
    // strtod alone would accept 0x10, inf and nan, and would stop after the 5 of "5 000"; 1e999
    // overflows a double.
    for (const char* bad : {"", "absent", "abc", "0x10", "inf", "nan", "5 000", "\"open", "@yesterday", "1e999"})
        EXPECT_FALSE(parseValue(bad)) << bad;
}

TEST(Value, RecordTypedReadsKeepAbsentDistinct) {
    Record r;
    r.set("balance", 5000.0);
    r.set("soundStatus", true);
    EXPECT_EQ(r.number("balance"), 5000);
    EXPECT_FALSE(r.boolean("balance"));  // another type
    EXPECT_FALSE(r.number("missing"));
    EXPECT_TRUE(std::holds_alternative<Absent>(r.get("missing")));
    // Storing Absent over a value leaves the record as if the field had never been set.
    r.set("balance", Absent{});
    EXPECT_FALSE(r.has("balance"));
    EXPECT_FALSE(r.save());  // no store
}

/*
 * Exercises the text helpers that read "KEY:value" lines, cut text to one line, name slots by
 * letter and hold the active document pointer. The typed ParseKey readers are checked on fixed
 * tables for clamping, key matching and partial values. They are also compared against a
 * classic-locale stream over 20000 generated values. A further 20000 random byte lines check that
 * no reader overruns its buffer or yields NaN. Fixed seeds make any failing input repeat on the
 * next run.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <thread>
#include <algorithm>
#include <random>
#include <sstream>

#include "model/text_helpers.h"
#include "platform/text_file.h"

using namespace gpr;

// Dot and comma both separate the fraction, leading blanks and a sign are allowed, and parsing
// stops at the first non-digit. The whole part clamps to the int range before the fraction is
// added, so "-99999999999999.5" gives INT_MIN - 0.5.
TEST(ParseDecimal, Table) {
    struct Case {
        const char* text;
        double expect;
    };
    const Case cases[] = {
        {"12.5", 12.5}, {"12,5", 12.5}, {"0.160000", 0.16}, {"-1.5", -1.5}, {"-0.25", -0.25}, {"7", 7},
        {"", 0}, {"abc", 0}, {"  -3", -3},
        // Only the run of digits after the separator counts (a trailing blank or CR is no decimal place).
        {"1.5 ", 1.5}, {"0.160000\r", 0.16}, {"2.5x7", 2.5}, {"3.", 3}, {".5", 0.5}, {" -.5", -0.5},
        // Out of range clamps instead of overflowing.
        {"99999999999999", INT_MAX}, {"-99999999999999.5", static_cast<double>(INT_MIN) - 0.5},
        {"1.00000000000000000000000000000000000001", 1.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseDecimal(c.text), c.expect) << '"' << c.text << '"';
}

// Slots 0..7 map to A..H. Any other index gives an empty string.
TEST(GetSlotLetter, Table) {
    EXPECT_EQ(GetSlotLetter(0), "A");
    EXPECT_EQ(GetSlotLetter(3), "D");
    EXPECT_EQ(GetSlotLetter(7), "H");
    EXPECT_EQ(GetSlotLetter(8), "");
    EXPECT_EQ(GetSlotLetter(-1), "");
}

// A value follows only an exact, case-sensitive key, and otherwise the target is untouched. A key
// with no value writes 0. Leading blanks and tabs are skipped, trailing text is ignored, and
// overflow clamps to INT_MAX or INT_MIN.
TEST(ParseKey, NumericReadersTable) {
    int i = 99;
    ParseKeyInt("SAMPLES:512", "SAMPLES:", i);
    EXPECT_EQ(i, 512);
    ParseKeyInt("SAMPLES:512", "STACKS:", i);
    EXPECT_EQ(i, 512);  // another key leaves the target alone
    ParseKeyInt("samples:7", "SAMPLES:", i);
    EXPECT_EQ(i, 512);  // case-sensitive
    ParseKeyInt("SAMPLES:", "SAMPLES:", i);
    EXPECT_EQ(i, 0);  // no value reads as 0
    ParseKeyInt("SAMPLES:\t -12xyz", "SAMPLES:", i);
    EXPECT_EQ(i, -12);
    ParseKeyInt("SAMPLES:99999999999", "SAMPLES:", i);
    EXPECT_EQ(i, INT_MAX);
    ParseKeyInt("SAMPLES:-99999999999999999999999", "SAMPLES:", i);
    EXPECT_EQ(i, INT_MIN);

    // ParseKeyShort clamps to the int16 range, so 40000 becomes 32767.
    int16_t s = 1;
    ParseKeyShort("ANTENNAS:40000", "ANTENNAS:", s);
    EXPECT_EQ(s, 32767);
    ParseKeyShort("ANTENNAS:-40000", "ANTENNAS:", s);
    EXPECT_EQ(s, -32768);
    ParseKeyShort("ANTENNAS:12", "ANTENNAS:", s);
    EXPECT_EQ(s, 12);

    // Unlike ParseDecimal, a comma ends the number, so "1,5" reads as 1. Exponents are accepted,
    // overflow clamps to DBL_MAX, and "nan" reads as 0.
    double d = 5;
    ParseKeyDouble("FREQUENCY:1,5", "FREQUENCY:", d);
    EXPECT_DOUBLE_EQ(d, 1.0);  // a comma ends the number
    ParseKeyDouble("FREQUENCY: 2.5e3", "FREQUENCY:", d);
    EXPECT_DOUBLE_EQ(d, 2500.0);
    ParseKeyDouble("FREQUENCY:1e999", "FREQUENCY:", d);
    EXPECT_EQ(d, DBL_MAX);
    ParseKeyDouble("FREQUENCY:nan", "FREQUENCY:", d);
    EXPECT_EQ(d, 0.0);

    float f = 3;
    ParseKeyFloat("TIMEWINDOW:1e39", "TIMEWINDOW:", f);
    EXPECT_EQ(f, FLT_MAX);
    ParseKeyFloat("TIMEWINDOW:-0.5", "TIMEWINDOW:", f);
    EXPECT_FLOAT_EQ(f, -0.5f);

    // Any nonzero number reads as true. Text that is not a number writes false, even over a true.
    bool b = false;
    ParseKeyBool("FLAG:2", "FLAG:", b);
    EXPECT_TRUE(b);
    ParseKeyBool("FLAG:0", "FLAG:", b);
    EXPECT_FALSE(b);
    b = true;
    ParseKeyBool("FLAG:x", "FLAG:", b);
    EXPECT_FALSE(b);
}

TEST(ParseKey, TextIsBoundedAndKeepsWholeCharacters) {
    char buf[8];
    // The Z fill leaves no terminator, so the empty result proves ParseKeyText writes one itself.
    std::memset(buf, 'Z', sizeof buf);
    ParseKeyText("NAME:", "NAME:", buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    // A buffer of 8 takes at most 7 bytes plus the terminator. The copy stops at CR or LF.
    ParseKeyText("NAME:abcdefghijkl", "NAME:", buf, sizeof buf);
    EXPECT_STREQ(buf, "abcdefg");
    ParseKeyText("NAME:abc\r", "NAME:", buf, sizeof buf);
    EXPECT_STREQ(buf, "abc");
    ParseKeyText("NAME:ab\ncd", "NAME:", buf, sizeof buf);
    EXPECT_STREQ(buf, "ab");
    // "aaaaaé" is 7 bytes: é (2 bytes) does not fit after six, so it is left out whole.
    ParseKeyText("NAME:aaaaaa\xC3\xA9", "NAME:", buf, sizeof buf);
    EXPECT_STREQ(buf, "aaaaaa");
    ParseKeyText("OTHER:x", "NAME:", buf, sizeof buf);
    EXPECT_STREQ(buf, "aaaaaa");
    std::string s = "keep";
    // The std::string overload limits the text to 80 characters, with no room kept for a
    // terminator.
    ParseKeyText("NAME:" + std::string(300, 'x'), "NAME:", s, 80);
    EXPECT_EQ(s.size(), 80u);
}

// Leading blanks are skipped and trailing text is ignored. No number, or a value outside int,
// gives -1, so a literal "-1" reads the same as a failure.
TEST(ParseInt, Table) {
    EXPECT_EQ(ParseInt("17"), 17);
    EXPECT_EQ(ParseInt(" -5 rest"), -5);
    EXPECT_EQ(ParseInt("-1"), -1);
    EXPECT_EQ(ParseInt("x"), -1);
    EXPECT_EQ(ParseInt(""), -1);
    EXPECT_EQ(ParseInt("2147483647"), INT_MAX);
    EXPECT_EQ(ParseInt("2147483648"), -1);
    EXPECT_EQ(ParseInt("-2147483649"), -1);
}

TEST(GetActiveDocument, NullUntilSetFromAnyThread) {
    EXPECT_EQ(GetActiveDocument(), nullptr);
    // The fake pointer is only stored and compared, never dereferenced.
    auto* fake = reinterpret_cast<CDK_RX5Doc*>(0x1000);
    SetActiveDocument(fake);
    CDK_RX5Doc* seen = nullptr;
    // A value set on this thread must be visible from another thread.
    std::thread([&] { seen = GetActiveDocument(); }).join();
    EXPECT_EQ(seen, fake);
    // Resetting to null leaves the next test the same starting state this one checked.
    SetActiveDocument(nullptr);
    EXPECT_EQ(GetActiveDocument(), nullptr);
}

// The numeric readers against a classic-locale stream over generated inputs.
TEST(ParseKey, MatchesAClassicLocaleStream) {
    // A fixed seed makes any failing value repeat on the next run.
    std::mt19937 rng(12345);
    const std::string alphabet = "0123456789+-. eE,x\t";
    for (int n = 0; n < 20000; ++n) {
        std::string value;
        int len = static_cast<int>(rng() % 12);
        for (int k = 0; k < len; ++k) value.push_back(alphabet[rng() % alphabet.size()]);
        const std::string line = "K:" + value;

        std::istringstream si(value);
        si.imbue(std::locale::classic());
        long long li = 0;
        si >> li;
        // A failed read that left 0 means no number, which the reader writes as 0. A failed read
        // with a nonzero value overflowed to the extreme long long, which is clamped to int just
        // as ParseKeyInt does.
        int expectInt = si.fail() && li == 0 ? 0 : static_cast<int>(std::clamp<long long>(li, INT_MIN, INT_MAX));
        int gotInt = 7;
        ParseKeyInt(line, "K:", gotInt);
        ASSERT_EQ(gotInt, expectInt) << '"' << value << '"';

        std::istringstream sd(value);
        sd.imbue(std::locale::classic());
        double ld = 0;
        sd >> ld;
        double gotD = 7;
        ParseKeyDouble(line, "K:", gotD);
        if (sd.fail() && ld == 0) {
            // libstdc++ refuses some forms ("1e", "1e+") that the C reader takes up to the "e"; both must at
            // least agree with the digits before the exponent.
            double mantissa = 0;
            std::istringstream sm(value.substr(0, value.find_first_of("eE")));
            sm.imbue(std::locale::classic());
            sm >> mantissa;
            ASSERT_TRUE(gotD == 0 || gotD == mantissa) << '"' << value << '"' << gotD;
        } else {
            ASSERT_DOUBLE_EQ(gotD, ld) << '"' << value << '"';
        }
    }
}

// Random lines must never crash or overrun any reader.
TEST(ParseKey, RandomBytesAreHandled) {
    std::mt19937 rng(99);
    for (int n = 0; n < 20000; ++n) {
        std::string line;
        int len = static_cast<int>(rng() % 300);
        for (int k = 0; k < len; ++k) line.push_back(static_cast<char>(rng() & 0xFF));
        // About half the lines start with the key, so the value-reading paths run as well as the
        // no-match path.
        if (rng() % 2) line = "KEY:" + line;
        int16_t s = 0;
        int i = 0;
        float f = 0;
        double d = 0;
        bool b = false;
        char text[81];
        ParseKeyShort(line, "KEY:", s);
        ParseKeyInt(line, "KEY:", i);
        ParseKeyFloat(line, "KEY:", f);
        ParseKeyDouble(line, "KEY:", d);
        ParseKeyBool(line, "KEY:", b);
        ParseKeyText(line, "KEY:", text, sizeof text);
        // The text must end inside its 81 bytes, however long the random line.
        ASSERT_LT(std::strlen(text), sizeof text);
        ASSERT_FALSE(std::isnan(d));
        (void)ParseInt(line);
        (void)ParseDecimal(line);
    }
}

// The cut happens at the first CR or LF. Tab, other control bytes, DEL and NUL are dropped. Bytes
// of 0x80 and above are kept, so UTF-8 survives whole.
TEST(TextHelpers, OneLineTextCutsAtTheFirstLineBreakAndDropsOtherControls) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"x\r\nSAMPLES:9999", "x"},
        {"a\nb", "a"},
        {"a\rb", "a"},
        {"\r\nx", ""},
        {"T\tname\x01\x1f\x7f", "Tname"},
        {"Mess\xc3\xa9s \xe2\x82\xac", "Mess\xc3\xa9s \xe2\x82\xac"},  // UTF-8 kept whole
        {std::string("a\0b", 3), "ab"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(OneLineText(c.in), c.out) << c.in;
}

// Dialog fields: what is taken, what is refused with which message, and that a refusal stores nothing.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <cstdint>

#include "display/field_exchange.h"
#include "recording_notifier.h"

namespace gpr {
namespace {

TEST(FieldExchange, IntegerTexts)
{
    struct Case { const char* text; std::optional<long long> expect; };
    // Surrounding spaces and a leading sign are accepted. Fractions, hex and trailing letters are
    // refused, and out-of-range digits clamp to the given bounds instead of failing.
    const Case cases[] = {
        {"42", 42}, {"  -7 ", -7}, {"+3", 3}, {"", std::nullopt}, {"   ", std::nullopt}, {"12abc", std::nullopt},
        {"1.5", std::nullopt}, {"0x10", std::nullopt}, {"99999999999", 2147483647}, {"-99999999999", -2147483648LL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseIntegerField(c.text, INT32_MIN, INT32_MAX), c.expect) << c.text;
}

TEST(FieldExchange, NumberTexts)
{
    struct Case { const char* text; std::optional<double> expect; };
    // Only finite decimal numbers are taken. nan, infinities, hex floats, a decimal comma and
    // 1e999, which overflows a double, are all refused.
    const Case cases[] = {
        {"0.25", 0.25}, {" 1e3 ", 1000.0}, {"-2", -2.0}, {"nan", std::nullopt}, {"inf", std::nullopt},
        {"-infinity", std::nullopt}, {"0x1p3", std::nullopt}, {"1,5", std::nullopt}, {"", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseNumberField(c.text), c.expect) << c.text;
}

TEST(FieldExchange, FailureShowsItsMessageStoresNothingAndStopsTheLaterFields)
{
    RecordingNotifier notices;
    QLineEdit interval, multiplier, ratio;
    interval.setText("65536");
    multiplier.setText("10");
    ratio.setText("x");
    int a = 5, b = 6;
    FieldExchange dx(&notices);
    // With an explicit range, a value outside it is refused and the message names the range. 65536
    // against 2..65535 is one such value.
    EXPECT_FALSE(dx.Integer(&interval, a, 2, 65535));
    // Once a call has failed, the same exchange refuses every later field without reading it or
    // showing a second message.
    EXPECT_FALSE(dx.Integer(&multiplier, b, 2, 1000));  // after a failure nothing more is read
    EXPECT_FALSE(dx.ok());
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);
    ASSERT_EQ(notices.Count(), 1u);
    EXPECT_EQ(notices.Notices()[0].text, "Enter an integer between 2 and 65535.");
    EXPECT_EQ(notices.Notices()[0].icon, Icon::Warning);

    FieldExchange dx2(&notices);
    double r = 1.0;
    EXPECT_FALSE(dx2.Number(&ratio, r));
    EXPECT_EQ(notices.Notices().back().text, "Enter a number.");
    ratio.setText("100.5");
    FieldExchange dx3(&notices);
    // A number outside its range is refused and the target keeps its old value.
    EXPECT_FALSE(dx3.Number(&ratio, r, 0.01, 100));
    EXPECT_EQ(notices.Notices().back().text, "Enter a number between 0.01 and 100.");
    EXPECT_EQ(r, 1.0);
}

TEST(FieldExchange, ValuesWithinRangeAndTypeAreStored)
{
    QLineEdit edit;
    edit.setText(" 2 ");
    int v = 0;
    // No notifier is given, which is enough when every value is valid.
    FieldExchange dx(nullptr);
    EXPECT_TRUE(dx.Integer(&edit, v, 2, 65535));
    EXPECT_EQ(v, 2);
    edit.setText("70000");
    int16_t s = 0;
    // Without an explicit range, the limits of the field's type apply by clamping, so 70000
    // becomes 32767.
    EXPECT_TRUE(dx.Integer(&edit, s));  // clamped to the field's type
    EXPECT_EQ(s, 32767);
    edit.setText("1e40");
    float f = 0;
    // A float field refuses a value its type cannot hold instead of storing infinity.
    EXPECT_FALSE(dx.Number(&edit, f));  // beyond float
}

TEST(FieldExchange, WrittenNumbersReadBackTheSame)
{
    for (float f : {0.1f, 1.0f / 3.0f, 442.7f, -0.0012f, 1e-7f}) {
        // Formatted text must parse back to the same float. The cases cover values that are not
        // exact in binary, a tiny negative number and 1e-7.
        const auto back = ParseNumberField(FormatFloatField(f));
        ASSERT_TRUE(back);
        EXPECT_EQ(static_cast<float>(*back), f);
    }
    EXPECT_EQ(FormatDoubleField(0.1), "0.1");
    // Formatting gives the short form, not a long expansion of the binary value.
    EXPECT_EQ(FormatFloatField(442.7f), "442.7");
}

}  // namespace
}  // namespace gpr

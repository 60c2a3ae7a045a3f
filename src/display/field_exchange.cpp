/*
 * Parses and formats dialog field text, and drives one validation pass through FieldExchange. Each
 * read trims the field's text, parses it, checks it against its type and optional bounds, and on
 * the first failure warns through the notifier, focuses and selects the field and latches m_ok
 * false. After that, later reads return false and leave their outputs untouched. Numbers are
 * written back in the shortest %g form that reads back to the same float or double.
 */
#include "display/field_exchange.h"

#include <QLineEdit>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/notifier.h"
#include "platform/text_file.h"

namespace gpr {
namespace {

// The unsigned char cast keeps std::isspace defined for bytes above 127.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Digits, a point, a sign and an exponent only: keeps out what strtod takes beyond plain decimals.
bool PlainDecimal(std::string_view text)
{
    // "1e5" and "-2.5" pass; "nan", "inf" and "0x1A" are refused because their letters fall
    // outside this set.
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' || c == 'e' ||
               c == 'E';
    });
}

std::string ShortestReadBack(double value, int maxDigits, bool asFloat)
{
    // Float 0.1f as a double is 0.100000001...; "%.6g" gives "0.1", which reads back to the same
    // float, so "0.1" is written.
    for (int digits = 6; digits < maxDigits; ++digits) {  // from %g's own six: no exponent for 100
        const std::string s = CFormat("%.*g", digits, value);
        const double back = CStrToDouble(s);
        if (asFloat ? static_cast<float>(back) == static_cast<float>(value) : back == value)
            return s;
    }
    // The loop stops short of maxDigits, so this last form is used unchanged: 9 digits for a
    // float, 17 for a double, enough to read back exactly.
    return CFormat("%.*g", maxDigits, value);
}

}  // namespace

std::optional<long long> ParseIntegerField(std::string_view text, long long typeMin, long long typeMax)
{
    text = Trimmed(text);
    size_t used = 0;
    // The whole trimmed text must be consumed; an out-of-type value is clamped, not refused, so
    // "300" for an int8_t gives 127 before any bounds check.
    const long long v = CStrToInt64(text, &used);
    if (text.empty() || used != text.size())
        return std::nullopt;
    return std::clamp(v, typeMin, typeMax);
}

std::optional<double> ParseNumberField(std::string_view text)
{
    text = Trimmed(text);
    if (text.empty() || !PlainDecimal(text))
        return std::nullopt;
    size_t used = 0;
    const double v = CStrToDouble(text, &used);
    // A partial parse or an overflow to infinity, such as "1e999", is refused.
    if (used != text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::string IntegerRangeMessage(long long lo, long long hi)
{
    return CFormat("Enter an integer between %lld and %lld.", lo, hi);
}

std::string NumberRangeMessage(double lo, double hi)
{
    // Bounds use the field format, so 0.01 shows as "0.01".
    return "Enter a number between " + FormatDoubleField(lo) + " and " + FormatDoubleField(hi) + ".";
}

std::string FormatFloatField(float value) { return ShortestReadBack(value, 9, true); }
std::string FormatDoubleField(double value) { return ShortestReadBack(value, 17, false); }

bool FieldExchange::Fail(QLineEdit* edit, const std::string& message)
{
    m_ok = false;
    if (m_notifier)
        m_notifier->ShowText(message, {}, Buttons::Ok, Icon::Warning);
    if (edit) {
        edit->setFocus();
        edit->selectAll();
    }
    return false;
}

bool FieldExchange::ReadInteger(QLineEdit* edit, long long& out, long long typeMin, long long typeMax, long long lo,
                                long long hi, bool ranged)
{
    // A failure has already occurred: nothing is read and out stays as it was.
    if (!m_ok)
        return false;
    // edit must be non-null here: its text is read directly.
    const auto v = ParseIntegerField(edit->text().toStdString(), typeMin, typeMax);
    if (!v)
        return Fail(edit, kEnterInteger);
    if (ranged && (*v < lo || *v > hi))
        return Fail(edit, IntegerRangeMessage(lo, hi));
    out = *v;
    return true;
}

bool FieldExchange::ReadNumber(QLineEdit* edit, double& out, double typeMax, std::optional<double> lo,
                               std::optional<double> hi)
{
    if (!m_ok)
        return false;
    const auto v = ParseNumberField(edit->text().toStdString());
    // The type limit refuses values the target cannot hold, such as 1e39 for a float, with the
    // plain number message.
    if (!v || std::fabs(*v) > typeMax)
        return Fail(edit, kEnterNumber);
    // Bounds apply only when both are given.
    if (lo && hi && (*v < *lo || *v > *hi))
        return Fail(edit, NumberRangeMessage(*lo, *hi));
    out = *v;
    return true;
}

bool FieldExchange::Number(QLineEdit* edit, double& value)
{
    return ReadNumber(edit, value, std::numeric_limits<double>::max(), std::nullopt, std::nullopt);
}

bool FieldExchange::Number(QLineEdit* edit, float& value)
{
    double v = 0;
    if (!ReadNumber(edit, v, std::numeric_limits<float>::max(), std::nullopt, std::nullopt))
        return false;
    // Narrowing after the check against float max, so the float stays finite.
    value = static_cast<float>(v);
    return true;
}

bool FieldExchange::Number(QLineEdit* edit, double& value, double lo, double hi)
{
    return ReadNumber(edit, value, std::numeric_limits<double>::max(), lo, hi);
}

void FieldExchange::Put(QLineEdit* edit, long long value) { edit->setText(QString::number(value)); }
void FieldExchange::Put(QLineEdit* edit, double value) { edit->setText(QString::fromStdString(FormatDoubleField(value))); }
void FieldExchange::Put(QLineEdit* edit, float value) { edit->setText(QString::fromStdString(FormatFloatField(value))); }

}  // namespace gpr

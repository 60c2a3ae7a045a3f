#pragma once
// Reads and writes the edit fields of dialogs. A field is read whole: blanks around the value are allowed,
// anything else is refused with the operator's message ("Enter an integer.", "Enter a number.", or the range
// message), the focus goes to the field and nothing is stored. Integers are clamped to their type; numbers
// refuse "nan", "inf" and hex, which the C parser would take.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

class QLineEdit;

namespace gpr {

class Notifier;

// The parsers without a window, for dialog models and tests.
std::optional<long long> ParseIntegerField(std::string_view text, long long typeMin, long long typeMax);
std::optional<double> ParseNumberField(std::string_view text);

// The texts shown when a field fails.
inline constexpr const char* kEnterInteger = "Enter an integer.";
inline constexpr const char* kEnterNumber = "Enter a number.";
std::string IntegerRangeMessage(long long lo, long long hi);  // "Enter an integer between 2 and 65535."
std::string NumberRangeMessage(double lo, double hi);        // "Enter a number between 0.01 and 100."

// How a number is written into a field: shortest form that reads back the same float or double.
std::string FormatFloatField(float value);
std::string FormatDoubleField(double value);

// One pass over a dialog's fields. The first failure shows its message on the notifier (none: silent), gives
// the field the focus and makes every later call a no-op, so a caller reads all fields and checks ok() once.
class FieldExchange {
public:
    explicit FieldExchange(Notifier* notifier) : m_notifier(notifier) {}

    bool ok() const { return m_ok; }

    template <class T>
    bool Integer(QLineEdit* edit, T& value)
    {
        return Integer(edit, value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), false);
    }
    template <class T>
    bool Integer(QLineEdit* edit, T& value, T lo, T hi)
    {
        return Integer(edit, value, lo, hi, true);
    }
    bool Number(QLineEdit* edit, double& value);
    bool Number(QLineEdit* edit, float& value);
    bool Number(QLineEdit* edit, double& value, double lo, double hi);

    // Writing a value into its field.
    static void Put(QLineEdit* edit, long long value);
    static void Put(QLineEdit* edit, double value);
    static void Put(QLineEdit* edit, float value);

private:
    template <class T>
    bool Integer(QLineEdit* edit, T& value, T lo, T hi, bool ranged)
    {
        long long v = 0;
        if (!ReadInteger(edit, v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), lo, hi, ranged))
            return false;
        value = static_cast<T>(v);
        return true;
    }
    bool ReadInteger(QLineEdit* edit, long long& out, long long typeMin, long long typeMax, long long lo,
                     long long hi, bool ranged);
    bool ReadNumber(QLineEdit* edit, double& out, double typeMax, std::optional<double> lo, std::optional<double> hi);
    bool Fail(QLineEdit* edit, const std::string& message);

    Notifier* m_notifier;
    bool m_ok = true;
};

}  // namespace gpr

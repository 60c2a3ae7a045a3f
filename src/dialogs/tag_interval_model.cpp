/*
 * Checks the tag fields' texts against their ranges and stores both numbers only when both pass. A
 * failure shows one warning through the notifier, when one is given, and leaves the stored numbers
 * unchanged.
 */
#include "dialogs/tag_interval_model.h"

#include <climits>

#include "display/field_exchange.h"
#include "platform/notifier.h"

namespace gpr {

namespace {
// The field's value, or nullopt after its message.
std::optional<int> ReadRanged(const std::string& text, int lo, int hi, Notifier* notifier) {
    // A text that parses but lies outside lo..hi gets the range message. For example, "1" for the
    // interval gets the message for 2..65535, and a text that does not parse gets kEnterInteger.
    const auto v = ParseIntegerField(text, INT_MIN, INT_MAX);
    const std::string message = !v ? std::string(kEnterInteger) : IntegerRangeMessage(lo, hi);
    if (v && *v >= lo && *v <= hi) return static_cast<int>(*v);
    if (notifier) notifier->ShowText(message, {}, Buttons::Ok, Icon::Warning);
    return std::nullopt;
}
}  // namespace

TagIntervalModel::TagIntervalModel(int interval, int multiplier, Notifier* notifier)
    : m_nTagInterval(interval), m_nTagMultiplier(multiplier), m_strInterval(std::to_string(interval)),
      m_strMultiplier(std::to_string(multiplier)), m_notifier(notifier) {}

bool TagIntervalModel::OnOK() {
    const auto interval = ReadRanged(m_strInterval, kMinInterval, kMaxInterval, m_notifier);
    // Set before the multiplier is read, so it tells the window whether the interval, and not the
    // multiplier, failed.
    m_bIntervalFailed = !interval;
    if (!interval) return false;
    const auto multiplier = ReadRanged(m_strMultiplier, kMinMultiplier, kMaxMultiplier, m_notifier);
    if (!multiplier) return false;
    m_nTagInterval = *interval;
    m_nTagMultiplier = *multiplier;
    return true;
}

}  // namespace gpr

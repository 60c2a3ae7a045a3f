#pragma once
// The trace tag interval dialog without its window. DorviDlg shows it; tests drive it directly.
#include <string>

namespace gpr {

class Notifier;

class TagIntervalModel {
public:
    static constexpr int kMinInterval = 2, kMaxInterval = 65535;
    static constexpr int kMinMultiplier = 2, kMaxMultiplier = 1000;

    TagIntervalModel(int interval, int multiplier, Notifier* notifier);

    // Reads both fields with their ranges; false (nothing stored, the dialog stays open) when one fails.
    // The multiplier's field is never shown, so a multiplier handed in out of range leaves only Cancel.
    bool OnOK();

    int m_nTagInterval;
    int m_nTagMultiplier;
    std::string m_strInterval;    // edit 1155
    std::string m_strMultiplier;  // edit 1159 (hidden)
    bool m_bIntervalFailed = false;

private:
    Notifier* m_notifier;
};

}  // namespace gpr

#pragma once
// The measurement information dialog without its window: the header of the current slot and channel, its
// four operator texts and the antenna separation. CInfoDlg shows it; tests drive it directly.
#include <string>

namespace gpr {

class CAppState;
class Notifier;

class InfoModel {
public:
    static constexpr size_t kMaxTextBytes = 80;  // what a header text field holds
    static constexpr double kMinSeparation = 0.01;
    static constexpr double kMaxSeparation = 100.0;

    // The fields, in the order a failed check names them.
    enum Field { kNone = -1, kComment, kCustomer, kOperator, kSite, kSeparation };

    InfoModel(CAppState& app, Notifier* notifier);

    // Opening: the header's values, shown in the display unit.
    void Open();
    // Checks every field; on success writes them into the header and, while the channel's ".rd3" is open,
    // the header file (143 when that fails). False, storing nothing, when a field fails its check: the
    // failed field is then in m_failedField.
    bool OnOK();

    std::string m_strAntennas;
    std::string m_strComment;
    std::string m_strCustomer;
    std::string m_strOperator;
    std::string m_strSite;
    int m_nSamples = 0;
    int m_nStacks = 0;
    double m_dFrequency = 0.0;
    double m_dTimeWindow = 0.0;
    double m_dInterval = 0.0;
    std::string m_strSeparation = "0.1";  // edit 1027
    std::string m_strUnitName;
    Field m_failedField = kNone;

private:
    bool Check(float& separation);

    CAppState& m_app;
    Notifier* m_notifier;
};

}  // namespace gpr

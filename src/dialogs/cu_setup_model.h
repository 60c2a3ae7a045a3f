#pragma once
// The hardware set-up dialog without its window: the adapter list, the unit's identity and the unit-wide
// options. CCUSetup shows it; tests drive it directly.
#include <cstdint>
#include <string>
#include <vector>

namespace gpr {

class CAppState;
class Notifier;

// The identity line for a unit identifier: "Zarvo - 0X1", "T4R - 0XABCD", or "No control unit connected".
std::string UnitIdentityText(uint32_t id);

class CuSetupModel {
public:
    // ifaceIndex and adapters: what the caller hands in before the dialog opens.
    CuSetupModel(CAppState& app, int ifaceIndex, std::vector<std::string> adapters, Notifier* notifier);

    // Opening: the adapter list, the unit's identity (asked under the driver lock), the options.
    void Open();
    // Takes the controls into the parameter set; false (the dialog stays open) when the offset does not
    // parse or lies outside 0..kMaxEthCorr, after the five options were stored.
    bool OnOK();

    int m_nIfaceIndex;  // handed in; after OK the list's selection (-1: none)
    std::vector<std::string> m_adapters;
    int m_adapterSel = -1;
    std::string m_strUnitText;
    bool m_bAudio = false;
    bool m_bMissedTraces = false;
    bool m_bKillSwitch = false;
    bool m_bBidirectional = false;
    bool m_bDcFilter = true;
    std::string m_strEthCorr;  // edit 1207

private:
    CAppState& m_app;
    Notifier* m_notifier;
};

}  // namespace gpr

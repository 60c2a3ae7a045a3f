/*
 * On opening, reads the unit's identity and the unit-wide options into editable fields. On OK,
 * writes them back into the shared measurement parameters after range-checking the Ethernet
 * offset. The driver is asked for the identity only while its lock is held.
 */
#include "dialogs/cu_setup_model.h"

#include <climits>

#include "acquisition/link/driver.h"
#include "display/field_exchange.h"
#include "model/app_state.h"
#include "platform/notifier.h"
#include "platform/text_file.h"

namespace gpr {

namespace {
// A two-state check box shows 1 and 2 as ticked; any other value reads back as not ticked.
bool CheckShown(int value) { return value == 1 || value == 2; }
}  // namespace

std::string UnitIdentityText(uint32_t id) {
    // The top four bits pick the unit kind and the low 28 bits are printed. For example,
    // 0x20000ABC gives kind 2 and a text ending in 0XABC. A zero identifier, as when no driver is
    // present, falls to the default.
    const uint32_t low = id & 0x0FFFFFFFu;
    switch (id >> 28) {
    case 1:
        return CFormat("Zarvo - %#X", low);
    case 2:
        return CFormat("T4R - %#X", low);
    default:
        return "No control unit connected";
    }
}

CuSetupModel::CuSetupModel(CAppState& app, int ifaceIndex, std::vector<std::string> adapters, Notifier* notifier)
    : m_nIfaceIndex(ifaceIndex), m_adapters(std::move(adapters)), m_app(app), m_notifier(notifier) {}

void CuSetupModel::Open() {
    // An interface index outside the list shows as no selection rather than a wrong row.
    m_adapterSel = m_nIfaceIndex >= 0 && m_nIfaceIndex < static_cast<int>(m_adapters.size()) ? m_nIfaceIndex : -1;
    uint32_t id = 0;
    {
        ScopedLock driver(m_app.m_pLockDriver);
        if (m_app.gpr) id = m_app.gpr->ReadUnitId(0, 1);
    }
    m_strUnitText = UnitIdentityText(id);
    const CMeasParamSet& p = m_app.m_measParams;
    m_bMissedTraces = CheckShown(p.m_nMissedTraceMode);
    m_bAudio = p.m_bBeeper;
    m_bKillSwitch = CheckShown(p.m_nCountry);
    m_bBidirectional = p.m_bBidirectional;
    m_bDcFilter = p.m_bDcMeasFilt;
    m_strEthCorr = std::to_string(p.m_nEthCorr);
}

bool CuSetupModel::OnOK() {
    m_nIfaceIndex = m_adapterSel >= 0 && m_adapterSel < static_cast<int>(m_adapters.size()) ? m_adapterSel : -1;
    CMeasParamSet& p = m_app.m_measParams;
    p.m_nMissedTraceMode = m_bMissedTraces ? 1 : 0;
    p.m_bBeeper = m_bAudio;
    p.m_nCountry = m_bKillSwitch ? 1 : 0;
    p.m_bBidirectional = m_bBidirectional;
    p.m_bDcMeasFilt = m_bDcFilter;
    // Parsed over the whole int range first, so a non-number and an out-of-range number get
    // different messages.
    const auto corr = ParseIntegerField(m_strEthCorr, INT_MIN, INT_MAX);
    if (!corr) {
        if (m_notifier) m_notifier->ShowText(kEnterInteger, {}, Buttons::Ok, Icon::Warning);
        return false;
    }
    // More trailing bytes than the capture keeps room for would cut the unit's longest frames.
    if (*corr < 0 || *corr > kMaxEthCorr) {
        if (m_notifier) m_notifier->ShowText(IntegerRangeMessage(0, kMaxEthCorr), {}, Buttons::Ok, Icon::Warning);
        return false;
    }
    p.m_nEthCorr = static_cast<int>(*corr);
    return true;
}

}  // namespace gpr

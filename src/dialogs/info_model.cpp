#include "dialogs/info_model.h"

#include <cmath>
#include <cstdint>

#include "display/field_exchange.h"
#include "model/app_state.h"
#include "platform/notifier.h"
#include "resources/string_ids.h"

namespace gpr {

InfoModel::InfoModel(CAppState& app, Notifier* notifier) : m_app(app), m_notifier(notifier) {}

void InfoModel::Open() {
    const CMeasParamSet& p = m_app.m_measParams;
    const double unit = p.UnitFactor();
    m_strUnitName = p.UnitName();
    ScopedLock lk(m_app.m_pLockTraceData);
    const CRadHeader& h = m_app.m_radarData.Channel(p.CurSlot(), p.CurChannel());
    m_strAntennas = h.m_szAntennas;
    m_dInterval = std::floor(h.m_dInterval / unit * 1000.0 + 0.5) / 1000.0;
    m_nSamples = h.m_nSamples;
    m_nStacks = h.m_nStacks;
    const double freq = h.m_fFrequency;
    m_dFrequency = std::isfinite(freq) ? std::floor(freq * 10.0 + 0.5) / 10.0 : 0.0;
    // Samples x 1000 as an integer; a frequency of 0 or not finite has no time window.
    const int64_t sampleNs = static_cast<int64_t>(h.m_nSamples) * 1000;
    const double window = static_cast<double>(sampleNs) / freq;
    m_dTimeWindow = std::isfinite(freq) && freq != 0.0 && std::isfinite(window) ? std::floor(window * 10.0 + 0.5) / 10.0
                                                                                 : 0.0;
    m_strComment = h.m_szComment;
    m_strCustomer = h.m_szCustomer;
    m_strOperator = h.m_szOperator;
    m_strSite = h.m_szSite;
    // A float's digits: the header's 0.2 shows as "0.2", not as the double nearest that float.
    m_strSeparation = FormatFloatField(static_cast<float>(static_cast<double>(h.m_fAntSeparation) / unit));
}

bool InfoModel::Check(float& separation) {
    auto fail = [this](Field f, const std::string& message) {
        m_failedField = f;
        if (m_notifier) m_notifier->ShowText(message, {}, Buttons::Ok, Icon::Warning);
        return false;
    };
    const std::string* texts[] = {&m_strComment, &m_strCustomer, &m_strOperator, &m_strSite};
    for (int f = kComment; f <= kSite; ++f)
        if (texts[f]->size() > kMaxTextBytes) return fail(static_cast<Field>(f), "Enter no more than 80 characters.");
    const auto v = ParseNumberField(m_strSeparation);
    if (!v || std::fabs(*v) > static_cast<double>(std::numeric_limits<float>::max()))
        return fail(kSeparation, kEnterNumber);
    if (*v < kMinSeparation || *v > kMaxSeparation)
        return fail(kSeparation, NumberRangeMessage(kMinSeparation, kMaxSeparation));
    separation = static_cast<float>(*v);
    m_failedField = kNone;
    return true;
}

bool InfoModel::OnOK() {
    float separation = 0.0f;
    if (!Check(separation)) return false;
    const CMeasParamSet& p = m_app.m_measParams;
    const int slot = p.CurSlot(), channel = p.CurChannel();
    int written = 0;
    {
        // The worker adds to the trace count while recording: the header is filled and written under its lock.
        ScopedLock lk(m_app.m_pLockTraceData);
        CRadarChannelFile& h = m_app.m_radarData.Channel(slot, channel);
        SetHeaderText(h.m_szCustomer, m_strCustomer);
        SetHeaderText(h.m_szOperator, m_strOperator);
        SetHeaderText(h.m_szSite, m_strSite);
        SetHeaderText(h.m_szComment, m_strComment);
        h.m_fAntSeparation = p.UnitFactor() * separation;
        // Without an open ".rd3" the header's file is an earlier measurement's: the texts wait for the next start.
        if (h.IsOpen()) written = h.Write(slot, channel);
    }
    if (written != 0 && m_notifier) m_notifier->ShowId(IDS_HEADER_WRITE_ERROR, Buttons::Ok, Icon::Warning);
    return true;
}

}  // namespace gpr

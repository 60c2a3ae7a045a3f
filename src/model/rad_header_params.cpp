#include <algorithm>

#include "model/trace.h"
// The header's exchange with the measurement parameters.
#include "model/meas_param.h"
#include "model/rad_header.h"
#include "model/radar_data_context.h"

namespace gpr {

void CRadHeader::FillFromParams(int slot, int channel) {
    CMeasParamSet* set = m_pHeaderCtx ? m_pHeaderCtx->params : nullptr;
    const CMeasParam* p = set ? set->ParamAt(slot, channel) : nullptr;
    const CMeasParam* p0 = set ? set->ParamAt(slot, 0) : nullptr;
    if (!p || !p0) return;

    // The unit is programmed per slot from channel 0's record, so that record describes the samples of
    // both channels; position, preset name and separation are the channel's own.
    m_dSysCal = set->SysCal(slot, p0->m_nRampIndex);
    SetHeaderText(m_szAntennas, p->m_strName);
    // A file that already holds traces keeps its stride. The unit is never asked for more than a trace
    // slot holds, so the header describes the clamped count.
    if (m_nLastTrace <= 0) m_nSamples = std::min<int>(p0->m_nSamples, kMaxTraceSamples);
    m_nFreqSteps = p0->m_nFreqSteps;
    m_nRawSignalPos = p->m_nSignalPos;
    m_nStacks = p0->m_nStacks;
    m_nRamp = static_cast<uint8_t>(p0->m_nRampIndex);
    m_fAntSeparation = p->m_fAntSeparation;

    m_dWheelCal = 0.0;
    m_nPosDirection = 0;
    m_nTrigger = set->m_nTrigType;
    if (m_nTrigger >= 0x80) {
        m_dInterval = p0->m_dTimeInterval;
    } else {
        m_dInterval = p0->m_dDistInterval;
        // The calibration the start programs the unit with.
        m_dWheelCal = set->WheelCalibration(m_nTrigger);
        const CWheel* wheel = set->WheelAt(m_nTrigger);
        m_nPosDirection = wheel ? wheel->m_nDirection : int16_t{1};
    }
    m_fFrequency = (m_dSysCal != 0.0 && m_nFreqSteps != 0)
                       ? static_cast<float>(1.0 / (static_cast<double>(m_nFreqSteps) * m_dSysCal))
                       : 1.0f;
}

bool CRadHeader::ApplyToParams(int slot, int channel) {
    CMeasParamSet* set = m_pHeaderCtx ? m_pHeaderCtx->params : nullptr;
    CMeasParam* p = set ? set->ParamAt(slot, channel) : nullptr;
    if (!p) return true;
    set->m_nTrigType = m_nTrigger;
    if (m_nTrigger >= 0x80 && m_nTrigger != 0xFF)
        p->m_dTimeInterval = m_dInterval;
    else
        p->m_dDistInterval = m_dInterval;
    p->m_nRampIndex = m_nRamp;
    set->SetSysCal(slot, m_nRamp, m_dSysCal);
    p->m_nSamples = static_cast<uint16_t>(m_nSamples);
    p->m_nFreqSteps = static_cast<uint16_t>(m_nFreqSteps);
    p->m_nStacks = static_cast<int16_t>(m_nStacks);
    p->m_fAntSeparation = m_fAntSeparation;
    return true;
}

}  // namespace gpr

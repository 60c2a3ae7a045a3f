/*
 * Keeps the wheel list's labels and selection in step with the presets in CMeasParamSet, and
 * applies New and Delete to the presets at once. Every check goes through Gate(), so it sees the
 * state at that moment. New runs the calibration callback and appends its result. Delete asks for
 * a yes, checks again, removes the preset and refills the labels.
 */
#include "dialogs/wheel_list_model.h"

#include <cmath>

#include "model/meas_param.h"
#include "platform/notifier.h"
#include "platform/text_file.h"
#include "resources/string_ids.h"

namespace gpr {

std::string FormatWheelLabel(const CMeasParamSet& params, int i)
{
    const CWheel* w = params.WheelAt(i);
    if (!w || w->m_strName.empty()) return {};
    // For example, name "A", direction 0 and calibration 1.5 give "A (- 1.50)".
    return CFormat("%s (%c %.2f)", w->m_strName.c_str(), w->m_nDirection < 1 ? '-' : '+', w->m_dCalibration);
}

void AddCalibratedWheel(CMeasParamSet& params, const WheelCalibration& result)
{
    // The calibration is stored as a magnitude, so the sign lives only in the direction.
    params.AddWheel(CWheel(result.name, std::fabs(result.calibration), result.direction));
}

bool WheelListGate::MovesFixedTrigger(const CMeasParamSet& params, int wheel) const
{
    const uint8_t trig = params.m_nTrigType;
    // A trigger type with bit 7 set names no wheel, so nothing is refused. Otherwise, with trigger
    // 2, deleting wheel 0, 1 or 2 is refused and deleting wheel 3 is allowed.
    return triggerFixed && trig < 0x80 && wheel >= 0 && wheel <= trig;
}

WheelListModel::WheelListModel(CMeasParamSet& params, Notifier* notifier, RunCalibration runCalibration,
                               std::function<WheelListGate()> gate)
    : m_params(params), m_notifier(notifier), m_runCalibration(std::move(runCalibration)), m_gate(std::move(gate))
{
}

void WheelListModel::OnInitDialog()
{
    labels.clear();
    for (int i = 0; i < m_params.WheelCount(); ++i) labels.push_back(FormatWheelLabel(m_params, i));
    selection = -1;
}

void WheelListModel::OnNew()
{
    if (!Gate().CanNew() || !m_runCalibration) return;
    // The index the new preset will get, taken before the calibration adds it.
    const int c = m_params.WheelCount();
    const std::optional<WheelCalibration> result = m_runCalibration();
    // A cancelled calibration leaves the presets and the list unchanged.
    if (!result) return;
    AddCalibratedWheel(m_params, *result);
    labels.push_back(FormatWheelLabel(m_params, c));
    selection = c;
}

bool WheelListModel::RefusedForStoredTraces()
{
    if (!Gate().MovesFixedTrigger(m_params, selection)) return false;
    // Without a notifier the delete is still refused, only without a message.
    if (m_notifier) m_notifier->ShowId(IDS_PROFILE_OPEN);
    return true;
}

void WheelListModel::OnDelete()
{
    if (!Gate().CanDelete() || RefusedForStoredTraces()) return;
    // Asked before the selection is looked at, as the operator knows it.
    if (!m_notifier || m_notifier->ShowId(IDS_DELETE_ITEM_QUERY, Buttons::YesNo, Icon::Warning) != Answer::Yes)
        return;
    // A measurement may have started, or stored traces, while the box was up.
    if (!Gate().CanDelete() || RefusedForStoredTraces()) return;
    const int s = selection;
    // Covers no selection (-1) and an index left over from a longer list.
    if (s < 0 || s >= m_params.WheelCount()) return;
    m_params.DeleteWheel(s);
    // Refilled with the names alone.
    labels.clear();
    for (int i = 0; i < m_params.WheelCount(); ++i) labels.push_back(m_params.WheelAt(i)->m_strName);
    const int count = static_cast<int>(labels.size());
    // Keeps the same row, or the new last row when the last preset was deleted, or -1 when the
    // list is now empty. For example, with 3 presets, deleting index 2 leaves count 2 and
    // selection 1.
    selection = s < count ? s : count - 1;
}

}  // namespace gpr

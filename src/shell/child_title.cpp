/*
 * Builds a radargram window's caption from a file name, the viewing mode, slot, channel and preset
 * name. The second overload reads these for the state record's current slot and channel and
 * forwards them to the first. View-only mode takes precedence over every other part.
 */
#include "shell/child_title.h"

#include "model/app_state.h"
#include "model/text_helpers.h"

namespace gpr {

std::string ChildFrameTitle(const std::string& name, bool viewOnly, bool slottedUnit, int slot, int channel,
                            const std::string& preset) {
    if (viewOnly) return name + " - File view mode";
    if (slottedUnit) {
        // Channel 0 reads as the internal transmitter; any other channel number reads as external.
        const char* tx = channel == 0 ? "Internal Tx" : "External Tx";
        return name + " - Slot " + GetSlotLetter(slot) + ", Channel: " + tx + ", (" + preset + ")";
    }
    return name + " - T4R - (" + preset + ")";
}

std::string ChildFrameTitle(const CAppState& app, bool slottedUnit) {
    const CMeasParamSet& mp = app.m_measParams;
    const int slot = mp.CurSlot(), channel = mp.CurChannel();
    const CMeasParam* param = mp.ParamAt(slot, channel);
    const std::string& name = app.m_radarData.m_channel[slot][channel].m_strRd3Name;
    // With no parameter set at that slot and channel the preset name is empty, so the caption ends
    // in "()".
    return ChildFrameTitle(name, app.m_bViewOnly, slottedUnit, slot, channel, param ? param->m_strName : std::string());
}

}  // namespace gpr

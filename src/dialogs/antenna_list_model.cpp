/*
 * Keeps the preset names and the selected index in step with the parameter set's presets. It
 * deletes or adds presets there and refills the names after each change.
 */
#include "dialogs/antenna_list_model.h"

#include "model/meas_param.h"
#include "model/text_helpers.h"
#include "platform/notifier.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"

namespace gpr {

AntennaListModel::AntennaListModel(CMeasParamSet& params, Notifier* notifier, EntryRunner entry)
    : m_params(params), m_notifier(notifier), m_entry(std::move(entry)) {}

void AntennaListModel::FillPresetList() {
    m_entries.clear();
    for (const auto& preset : m_params.m_presets) m_entries.push_back(preset->m_strName);
    m_sel = m_entries.empty() ? -1 : 0;
}

void AntennaListModel::OnRemovePreset() {
    const int sel = m_sel;
    if (sel >= 0 && m_notifier &&
        m_notifier->ShowId(IDS_DELETE_ITEM_QUERY, Buttons::YesNo, Icon::Warning) == Answer::Yes)
        m_params.DeletePreset(sel);
    FillPresetList();
    const int count = static_cast<int>(m_entries.size());
    // Keeps the selection on the same index and moves back one when the last row was deleted. For
    // example, with three presets and index 2 removed, count becomes 2, so m_sel becomes 1. A
    // declined question leaves the index unchanged.
    m_sel = sel >= count ? sel - 1 : sel;
}

void AntennaListModel::OnAddPreset() {
    if (!m_entry) return;
    const std::optional<std::string> name =
        m_entry(m_pWnd, LoadStringText(IDS_NEW_PRESET_CAPTION), LoadStringText(IDS_NEW_PRESET_PROMPT));
    if (!name) return;
    CMeasParam preset;
    preset.m_strName = OneLineText(*name);
    m_params.AddPreset(preset);
    // Refilling resets the selection to the first row.
    FillPresetList();
}

}  // namespace gpr

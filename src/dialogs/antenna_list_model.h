#pragma once
// The antenna preset list without its window: the list of preset names, removal after a question, and the
// index handed back. CAntennaDlg shows it; tests drive it directly.
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace gpr {

class CMeasParamSet;
class Notifier;

class AntennaListModel {
public:
    // The text entry for a new preset's name (caption, prompt): the text after OK, nullopt after Cancel.
    using EntryRunner =
        std::function<std::optional<std::string>(QWidget* parent, const std::string& caption, const std::string& prompt)>;

    AntennaListModel(CMeasParamSet& params, Notifier* notifier, EntryRunner entry = {});

    // Opening: fills the list.
    void Open() { FillPresetList(); }
    void FillPresetList();
    void OnRemovePreset();
    void OnAddPreset();
    // m_nSelected := the list's selection.
    void OnOK() { m_nSelected = m_sel; }

    std::vector<std::string> m_entries;
    int m_sel = -1;
    int m_nSelected = -1;
    QWidget* m_pWnd = nullptr;

private:
    CMeasParamSet& m_params;
    Notifier* m_notifier;
    EntryRunner m_entry;
};

}  // namespace gpr

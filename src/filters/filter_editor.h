#pragma once
// The editor of a filter chain: a model that works on a copy of the chain and previews it on the traces it
// was given, and the modal dialog over it.
#include <QDialog>

#include <cstdint>
#include <functional>
#include <vector>

#include "filters/filter_chain.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace gpr::filters {

class EditorModel {
public:
    // Copies the traces (count x stride samples of the record); a record that describes no array gives none.
    EditorModel(const Chain& original, const int16_t* traces, const MeasureInfo& info);

    void Add(Kind kind);
    bool Remove(int index);
    // Moves the filter at index by delta places; false when it would leave the chain.
    bool Move(int index, int delta);
    void SetEnabled(int index, bool enabled);
    // Clamped into the parameter's range.
    void SetValue(int index, int param, double value);
    bool Changed() const { return !(m_chain == m_original); }
    const Chain& Working() const { return m_chain; }

    int TraceCount() const { return m_count; }
    int Stride() const { return m_stride; }
    // Samples of each trace the filters work on and the preview shows.
    int Rows() const;
    // The traces as given and through the working chain, count x stride samples each.
    const std::vector<int16_t>& Before() const { return m_before; }
    const std::vector<int16_t>& After();

private:
    Chain m_original;
    Chain m_chain;
    MeasureInfo m_info{};
    int m_count = 0;
    int m_stride = 0;
    std::vector<int16_t> m_before;
    std::vector<int16_t> m_after;
    bool m_stale = true;
};

class FilterEditorDialog : public QDialog {
    Q_OBJECT
public:
    FilterEditorDialog(EditorModel& model, QWidget* parent);
    EditorModel& Model() { return m_model; }
    // The preview picture of the filtered traces, as shown.
    QImage AfterImage() const;

private:
    void Rebuild(int select);
    void ShowParams();
    void UpdatePreview();
    int Current() const;

    EditorModel& m_model;
    QListWidget* m_list;
    QComboBox* m_kind;
    QFormLayout* m_params;
    QLabel* m_before;
    QLabel* m_after;
    bool m_rebuilding = false;
};

// How the dialog runs: exec() unless a test answers it.
using DialogRunner = std::function<int(FilterEditorDialog&)>;
void SetDialogRunner(DialogRunner runner);

// Runs the editor on list's chain; commits and returns 1 only when the operator confirmed a changed chain.
// Without a QApplication it shows nothing and returns 0.
int RunEditor(Chain& chain, const int16_t* traces, const MeasureInfo& info);

// The traces as a grey picture, one column per trace and one row per sample of the header.
QImage TracesImage(const std::vector<int16_t>& traces, int count, int stride, int samples);

}  // namespace gpr::filters

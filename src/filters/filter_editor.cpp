/*
 * Edits a copy of a filter chain in a dialog and previews its effect on the traces passed in.
 * EditorModel keeps the original chain, a working copy and its own copy of the traces. Every edit
 * marks the filtered result stale, and After reruns Chain::Apply only when asked and stale.
 * FilterEditorDialog shows the list, the selected filter's parameters and before/after previews,
 * rebuilding the list after each structural change and using m_rebuilding to ignore the signals
 * that rebuilding fires. RunEditor shows the dialog through the replaceable runner or exec, and
 * writes the working filters back only when the dialog is accepted and the model reports a change.
 */
#include "filters/filter_editor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "filters/filter_list_impl.h"

namespace gpr::filters {

namespace {

// A function-local static, so SetDialogRunner and RunEditor share one runner; while it is empty,
// RunEditor falls back to exec.
DialogRunner& Runner() {
    static DialogRunner runner;
    return runner;
}

constexpr int kPreviewWidth = 360;
constexpr int kPreviewHeight = 300;

// Rows of each trace the previews show: the header's samples clamped into 0..stride for a loaded
// record, else the whole stride. With stride 2048, a header of 512 gives 512 and one of 4000 gives
// 2048.
int PreviewRows(const MeasureInfo& info, int stride) {
    if (info.loadedMark != MEASURE_INFO_LOADED) return stride;
    return std::clamp(info.headerSamples, 0, stride);
}

// scaled(w, h) ignores the aspect ratio by default, so every preview fills the fixed label size. A
// null image is passed through unscaled and gives an empty pixmap.
QPixmap Preview(const QImage& img) {
    return QPixmap::fromImage(img.isNull() ? img : img.scaled(kPreviewWidth, kPreviewHeight));
}

}  // namespace

// Copies the traces only under the same limits Apply checks (non-null, positive count and stride,
// at most kMaxApplySamples samples); otherwise m_before stays empty and nothing is copied.
EditorModel::EditorModel(const Chain& original, const int16_t* traces, const MeasureInfo& info)
    : m_original(original), m_chain(original), m_info(info) {
    const long long stride = info.samplesPerTrace, count = info.traceCount;
    if (traces && stride > 0 && count > 0 && stride * count <= kMaxApplySamples) {
        m_count = static_cast<int>(count);
        m_stride = static_cast<int>(stride);
        m_before.assign(traces, traces + stride * count);
    }
}

void EditorModel::Add(Kind kind) {
    // Stops at kMaxFilters, the count Parse refuses to exceed. The add handler then selects the
    // last row whether or not anything was added.
    if (static_cast<int>(m_chain.filters.size()) >= kMaxFilters) return;
    m_chain.filters.emplace_back(kind);
    m_stale = true;
}

bool EditorModel::Remove(int index) {
    if (index < 0 || index >= static_cast<int>(m_chain.filters.size())) return false;
    m_chain.filters.erase(m_chain.filters.begin() + index);
    m_stale = true;
    return true;
}

// Swaps a filter with a neighbour. Both indices must be in range, so moving the first filter up or
// the last one down returns false and the dialog does not rebuild.
bool EditorModel::Move(int index, int delta) {
    const int n = static_cast<int>(m_chain.filters.size());
    const int to = index + delta;
    if (index < 0 || index >= n || to < 0 || to >= n) return false;
    std::swap(m_chain.filters[index], m_chain.filters[to]);
    m_stale = true;
    return true;
}

void EditorModel::SetEnabled(int index, bool enabled) {
    if (index < 0 || index >= static_cast<int>(m_chain.filters.size())) return;
    m_chain.filters[index].enabled = enabled;
    m_stale = true;
}

// Goes through ClampParam, so the working values keep their ranges whatever the widget sends; a
// real is narrowed to float precision, an integer or choice is rounded.
void EditorModel::SetValue(int index, int param, double value) {
    if (index < 0 || index >= static_cast<int>(m_chain.filters.size())) return;
    Filter& f = m_chain.filters[index];
    if (param < 0 || param >= static_cast<int>(f.values.size())) return;
    f.values[param] = ClampParam(f.Def().params[param], value);
    m_stale = true;
}

int EditorModel::Rows() const { return PreviewRows(m_info, m_stride); }

// Zero-fills dst to the size of m_before and overrides stride and count with the copied ones, so
// Apply reads exactly that buffer; when Apply refuses, the result stays all zeros.
const std::vector<int16_t>& EditorModel::After() {
    if (m_stale) {
        m_after.assign(m_before.size(), 0);
        MeasureInfo info = m_info;
        info.samplesPerTrace = m_stride;
        info.traceCount = m_count;
        if (m_count > 0) m_chain.Apply(m_before.data(), m_after.data(), info);
        m_stale = false;
    }
    return m_after;
}

// One column per trace and one row per sample. Grey is 128 + value / 256 clamped to 0..255: 0
// gives 128, 32767 gives 255, -32768 gives 0, and -200 truncates to 0 and gives 128. A null image
// is returned for empty input or a vector shorter than count × stride.
QImage TracesImage(const std::vector<int16_t>& traces, int count, int stride, int samples) {
    if (count <= 0 || samples <= 0 || traces.size() < static_cast<size_t>(count) * stride) return {};
    QImage img(count, samples, QImage::Format_RGB32);
    for (int r = 0; r < samples; ++r) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(r));
        for (int t = 0; t < count; ++t) {
            const int g = std::clamp(128 + traces[static_cast<size_t>(t) * stride + r] / 256, 0, 255);
            line[t] = qRgb(g, g, g);
        }
    }
    return img;
}

// The before preview is drawn once here because m_before never changes; Rebuild draws the after
// preview.
FilterEditorDialog::FilterEditorDialog(EditorModel& model, QWidget* parent) : QDialog(parent), m_model(model) {
    setWindowTitle("Filter Manager");
    auto* top = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    top->addLayout(body);

    auto* chainBox = new QGroupBox("Filter chain", this);
    auto* chainLayout = new QVBoxLayout(chainBox);
    m_list = new QListWidget(chainBox);
    m_list->setObjectName("chain");
    chainLayout->addWidget(m_list);
    auto* addRow = new QHBoxLayout;
    m_kind = new QComboBox(chainBox);
    m_kind->setObjectName("kind");
    for (const KindDef& k : Kinds()) m_kind->addItem(k.name, static_cast<int>(k.kind));
    auto* add = new QPushButton("Add", chainBox);
    add->setObjectName("add");
    addRow->addWidget(m_kind, 1);
    addRow->addWidget(add);
    chainLayout->addLayout(addRow);
    auto* moveRow = new QHBoxLayout;
    auto* remove = new QPushButton("Remove", chainBox);
    remove->setObjectName("remove");
    auto* up = new QPushButton("Up", chainBox);
    up->setObjectName("up");
    auto* down = new QPushButton("Down", chainBox);
    down->setObjectName("down");
    moveRow->addWidget(remove);
    moveRow->addWidget(up);
    moveRow->addWidget(down);
    chainLayout->addLayout(moveRow);
    body->addWidget(chainBox);

    auto* paramBox = new QGroupBox("Parameters", this);
    m_params = new QFormLayout(paramBox);
    paramBox->setMinimumWidth(260);
    body->addWidget(paramBox);

    auto* preview = new QHBoxLayout;
    m_before = new QLabel(this);
    m_before->setObjectName("before");
    m_after = new QLabel(this);
    m_after->setObjectName("after");
    for (QLabel* l : {m_before, m_after}) {
        l->setFixedSize(kPreviewWidth, kPreviewHeight);
        l->setFrameShape(QFrame::Box);
        preview->addWidget(l);
    }
    top->addLayout(preview);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    top->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, [this] {
        m_model.Add(static_cast<Kind>(m_kind->currentData().toInt()));
        Rebuild(static_cast<int>(m_model.Working().filters.size()) - 1);
    });
    // Keeps the same row selected, or the new last row when the last filter was removed; -1
    // selects nothing once the list is empty.
    connect(remove, &QPushButton::clicked, this, [this] {
        const int i = Current();
        if (m_model.Remove(i)) Rebuild(std::min(i, static_cast<int>(m_model.Working().filters.size()) - 1));
    });
    // Current() still returns the old row because Rebuild has not run yet, so the selection
    // follows the moved filter.
    connect(up, &QPushButton::clicked, this, [this] {
        if (m_model.Move(Current(), -1)) Rebuild(Current() - 1);
    });
    connect(down, &QPushButton::clicked, this, [this] {
        if (m_model.Move(Current(), 1)) Rebuild(Current() + 1);
    });
    // Clearing the list, adding checkable items and setting the current row inside Rebuild all
    // emit these signals. Without the guard, they would rebuild the form and call SetEnabled
    // repeatedly.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] {
        if (!m_rebuilding) ShowParams();
    });
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_rebuilding) return;
        m_model.SetEnabled(m_list->row(item), item->checkState() == Qt::Checked);
        UpdatePreview();
    });

    m_before->setPixmap(Preview(TracesImage(m_model.Before(), m_model.TraceCount(), m_model.Stride(), m_model.Rows())));
    Rebuild(m_model.Working().filters.empty() ? -1 : 0);
}

int FilterEditorDialog::Current() const { return m_list->currentRow(); }

// Recreates every item from the working chain, then refreshes the parameter form and the preview
// once, after the guard is lifted.
void FilterEditorDialog::Rebuild(int select) {
    m_rebuilding = true;
    m_list->clear();
    for (const Filter& f : m_model.Working().filters) {
        auto* item = new QListWidgetItem(f.Def().name, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(f.enabled ? Qt::Checked : Qt::Unchecked);
    }
    m_list->setCurrentRow(select);
    m_rebuilding = false;
    ShowParams();
    UpdatePreview();
}

// The change lambdas capture index and p. That stays valid only because every add, remove or move
// goes through Rebuild, which rebuilds this form. Each value is set before its signal is
// connected, so building the form does not count as an edit.
void FilterEditorDialog::ShowParams() {
    while (m_params->rowCount() > 0) m_params->removeRow(0);
    const int index = Current();
    const auto& filters = m_model.Working().filters;
    if (index < 0 || index >= static_cast<int>(filters.size())) return;
    const Filter& f = filters[index];
    const auto& defs = f.Def().params;
    for (int p = 0; p < static_cast<int>(defs.size()); ++p) {
        const ParamDef& def = defs[p];
        const QString name = QString("param_") + def.name;
        auto changed = [this, index, p](double v) {
            m_model.SetValue(index, p, v);
            UpdatePreview();
        };
        QWidget* w = nullptr;
        if (def.type == FILTER_PARAM_REAL) {
            auto* box = new QDoubleSpinBox;
            box->setDecimals(4);
            box->setRange(def.minimum, def.maximum);
            box->setValue(f.values[p]);
            connect(box, &QDoubleSpinBox::valueChanged, this, changed);
            w = box;
        } else if (def.type == FILTER_PARAM_CHOICE) {
            auto* box = new QComboBox;
            for (const char* c : def.choices) box->addItem(c);
            // Choice values run 0..choices-1, so the stored value is the combo index.
            box->setCurrentIndex(static_cast<int>(f.values[p]));
            connect(box, &QComboBox::currentIndexChanged, this, [changed](int i) { changed(i); });
            w = box;
        } else {
            auto* box = new QSpinBox;
            box->setRange(static_cast<int>(def.minimum), static_cast<int>(def.maximum));
            box->setValue(static_cast<int>(f.values[p]));
            connect(box, &QSpinBox::valueChanged, this, [changed](int i) { changed(i); });
            w = box;
        }
        w->setObjectName(name);
        m_params->addRow(def.name, w);
    }
}

// Draws the after image at the same size and row count as the before image, so the two compare
// column for column.
void FilterEditorDialog::UpdatePreview() {
    const std::vector<int16_t>& after = m_model.After();
    m_after->setPixmap(Preview(TracesImage(after, m_model.TraceCount(), m_model.Stride(), m_model.Rows())));
}

QImage FilterEditorDialog::AfterImage() const { return m_after->pixmap().toImage(); }

void SetDialogRunner(DialogRunner runner) { Runner() = std::move(runner); }

// Widgets need a QApplication, so without one (for example, only a core application) the editor
// does nothing and returns 0.
int RunEditor(Chain& chain, const int16_t* traces, const MeasureInfo& info) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
    EditorModel model(chain, traces, info);
    FilterEditorDialog dlg(model, QApplication::activeWindow());
    const int result = Runner() ? Runner()(dlg) : dlg.exec();
    if (result != QDialog::Accepted || !model.Changed()) return 0;
    chain.filters = model.Working().filters;
    return 1;
}

}  // namespace gpr::filters

// A handle with no live list gives 0; otherwise the list's chain is edited in place when the
// dialog is accepted.
extern "C" int FilterListEdit(FilterListHandle list, void*, const int16_t* traces, MeasureInfo info) {
    FilterListImpl* l = gpr::filters::LiveList(list);
    if (!l) return 0;
    return gpr::filters::RunEditor(l->chain, traces, info);
}

/*
 * Builds the measurement-information window over an InfoModel: read-only fields for the header's
 * antenna, frequency, time window, samples, trace interval and stacks, and editable fields for the
 * antenna separation and four operator texts. DoModal makes the model load the current header,
 * copies its values into the fields with Push and runs exec. OK goes through OnOK, which copies
 * the editable fields back with Pull and lets the model check and store them. The dialog closes
 * only when that succeeds; otherwise the field the model names is focused and selected.
 */
#include "dialogs/info_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "model/text_helpers.h"

namespace gpr {

namespace {

QLineEdit* Field(QWidget* parent, const char* name, bool readOnly) {
    // Each field is parented to the dialog, which owns and deletes it.
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    return e;
}

// The header keeps 80 bytes of UTF-8: what is typed beyond them is cut at a whole character, so the field
// shows exactly what the header will hold.
void LimitToHeaderBytes(QLineEdit* edit) {
    // textEdited fires only on the operator's edits, not on setText, so neither the lambda's own
    // setText nor Push comes back here. Example: 79 ASCII bytes plus a two-byte character make 81
    // bytes and are cut back to the 79.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const std::string bytes = text.toStdString();
        if (bytes.size() <= InfoModel::kMaxTextBytes) return;
        const std::string_view cut = CutUtf8(bytes, InfoModel::kMaxTextBytes);
        edit->setText(QString::fromUtf8(cut.data(), static_cast<qsizetype>(cut.size())));
    });
}

}  // namespace

// Members are initialised in declaration order, which this list follows; the two unit labels get
// their text later in Push.
CInfoDlg::CInfoDlg(QWidget* parent, InfoModel& model)
    : QDialog(parent),
      m_model(model),
      m_editAntennas(Field(this, "edit1013", true)),
      m_editFrequency(Field(this, "edit1016", true)),
      m_editTimeWindow(Field(this, "edit1018", true)),
      m_editSamples(Field(this, "edit1020", true)),
      m_editInterval(Field(this, "edit1023", true)),
      m_editStacks(Field(this, "edit1025", true)),
      m_editSeparation(Field(this, "edit1027", false)),
      m_unitInterval(new QLabel(this)),
      m_unitSeparation(new QLabel(this)),
      m_editOperator(Field(this, "edit1036", false)),
      m_editCustomer(Field(this, "edit1206", false)),
      m_editSite(Field(this, "edit1052", false)),
      m_editComment(Field(this, "edit1054", false)) {
    setWindowTitle(QStringLiteral("Measurement information"));
    m_unitInterval->setObjectName("static1144");
    m_unitSeparation->setObjectName("static1146");
    for (QLineEdit* e : {m_editOperator, m_editCustomer, m_editSite, m_editComment}) LimitToHeaderBytes(e);
    auto* upper = new QGroupBox(this);
    auto* u = new QGridLayout(upper);
    int row = 0;
    // Takes row by reference, so each call adds the next grid row; row is set back to 0 before the
    // lower group is filled.
    auto add = [&](QGridLayout* g, const char* label, QWidget* w, QWidget* unit) {
        g->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        g->addWidget(w, row, 1);
        if (unit) g->addWidget(unit, row, 2);
        ++row;
    };
    add(u, "Antenna Name", m_editAntennas, nullptr);
    add(u, "Sampling Frequency", m_editFrequency, new QLabel(QStringLiteral("MHz"), this));
    add(u, "Time Window", m_editTimeWindow, new QLabel(QStringLiteral("ns"), this));
    add(u, "Number of Samples", m_editSamples, nullptr);
    add(u, "Trace interval", m_editInterval, m_unitInterval);
    add(u, "Number of Stacks", m_editStacks, nullptr);
    add(u, "Antenna Separation", m_editSeparation, m_unitSeparation);
    auto* lower = new QGroupBox(this);
    auto* l = new QGridLayout(lower);
    row = 0;
    add(l, "Operator", m_editOperator, nullptr);
    add(l, "Customer", m_editCustomer, nullptr);
    add(l, "Site", m_editSite, nullptr);
    add(l, "Comment", m_editComment, nullptr);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Goes through OnOK instead of accept, so a failed check keeps the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(upper);
    layout->addWidget(lower);
    layout->addWidget(buttons);
}

QLineEdit* CInfoDlg::Edit(InfoModel::Field f) const {
    // Only the model's editable fields map to a line edit; kNone and any other value give null,
    // and OnOK then focuses nothing.
    switch (f) {
    case InfoModel::kComment:
        return m_editComment;
    case InfoModel::kCustomer:
        return m_editCustomer;
    case InfoModel::kOperator:
        return m_editOperator;
    case InfoModel::kSite:
        return m_editSite;
    case InfoModel::kSeparation:
        return m_editSeparation;
    default:
        return nullptr;
    }
}

int CInfoDlg::DoModal() {
    // Loads the current header before Push copies it into the fields.
    m_model.Open();
    Push();
    // The first field the operator can edit, not the read-only antenna name.
    m_editOperator->setFocus();
    return exec();
}

void CInfoDlg::Push() {
    const InfoModel& m = m_model;
    auto text = [](const std::string& s) { return QString::fromStdString(s); };
    m_editAntennas->setText(text(m.m_strAntennas));
    // Frequency and time window show one decimal, the interval three: an interval of 0.05 shows as
    // 0.050.
    m_editFrequency->setText(QString::number(m.m_dFrequency, 'f', 1));
    m_editTimeWindow->setText(QString::number(m.m_dTimeWindow, 'f', 1));
    m_editSamples->setText(QString::number(m.m_nSamples));
    m_editInterval->setText(QString::number(m.m_dInterval, 'f', 3));
    m_editStacks->setText(QString::number(m.m_nStacks));
    m_editSeparation->setText(text(m.m_strSeparation));
    m_unitInterval->setText(text(m.m_strUnitName));
    m_unitSeparation->setText(text(m.m_strUnitName));
    m_editOperator->setText(text(m.m_strOperator));
    m_editCustomer->setText(text(m.m_strCustomer));
    m_editSite->setText(text(m.m_strSite));
    m_editComment->setText(text(m.m_strComment));
}

void CInfoDlg::Pull() {
    // Only the editable fields go back; the read-only ones keep what Open set.
    m_model.m_strSeparation = m_editSeparation->text().toStdString();
    m_model.m_strOperator = m_editOperator->text().toStdString();
    m_model.m_strCustomer = m_editCustomer->text().toStdString();
    m_model.m_strSite = m_editSite->text().toStdString();
    m_model.m_strComment = m_editComment->text().toStdString();
}

void CInfoDlg::OnOK() {
    Pull();
    if (m_model.OnOK()) {
        accept();
        return;
    }
    // After a failed check the model names the field; focusing and selecting it lets the operator
    // retype it at once.
    if (QLineEdit* e = Edit(m_model.m_failedField)) {
        e->setFocus();
        e->selectAll();
    }
}

}  // namespace gpr

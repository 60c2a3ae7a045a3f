/*
 * Options dialog for distance units, vertical scale, first arrival and ground velocity.
 * UnitDlgModel's Init reads these from CAppState and from the current slot and channel's record,
 * and Store writes them back. CUnitDlg builds the radios and edits, shows the model's members, and
 * on OK reads the edits through FieldExchange before calling Store. A click on a unit radio writes
 * the unit letter into the state at once and reloads every member, so the shown velocity follows
 * the new unit.
 */
#include "dialogs/unit_dlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "display/field_exchange.h"
#include "model/app_state.h"
#include "platform/notifier.h"

namespace gpr {

namespace {
// Indexed by the unit radio's id: 0, 1 and 2 in the order the radios are built, the same numbering
// as m_nUnit.
constexpr const char* kUnitLetters[] = {"M", "F", "I"};

CMeasParam& CurrentParam(CAppState& app) {
    CMeasParamSet& p = app.m_measParams;
    return p.m_param[p.m_nCurSlot][p.m_nCurChannel];
}

QGroupBox* RadioGroup(QWidget* parent, const char* title, std::initializer_list<const char*> texts,
                      QButtonGroup* group, const char* namePrefix) {
    auto* box = new QGroupBox(QString::fromUtf8(title), parent);
    auto* column = new QVBoxLayout(box);
    int id = 0;
    for (const char* text : texts) {
        auto* radio = new QRadioButton(QString::fromUtf8(text), box);
        // Names such as "unit0" or "scale1": the prefix followed by the button's id, counted from
        // 0 in the order given.
        radio->setObjectName(QString("%1%2").arg(namePrefix).arg(id));
        group->addButton(radio, id++);
        column->addWidget(radio);
    }
    return box;
}
}  // namespace

void UnitDlgModel::Init() {
    const CMeasParamSet& p = m_app.m_measParams;
    const float f = p.UnitFactor();
    m_nFirstArrival = CurrentParam(m_app).m_nTimeZero;
    // The radio is the inverse of the state: a state scale of 0 checks radio 1 (Depth), and any
    // other scale checks radio 0 (Time). Store maps it back the same way.
    m_nVerticalScale = m_app.m_nScale == 0 ? 1 : 0;
    // The state's velocity is divided by UnitFactor(); with a factor of 2, a stored 0.2 shows as
    // 0.1.
    m_fGroundVelocity = m_app.m_fVelocity / f;
    // Only the first letter counts. Empty units or another letter leave m_nUnit unchanged.
    const char first = p.m_strUnits.empty() ? '\0' : p.m_strUnits[0];
    if (first == 'F')
        m_nUnit = 1;
    else if (first == 'I')
        m_nUnit = 2;
    else if (first == 'M')
        m_nUnit = 0;
}

void UnitDlgModel::ClickUnit(int unit) {
    // An id outside 0..2, such as -1, leaves the units alone, but every member is still reloaded
    // from the state.
    if (unit >= 0 && unit <= 2) m_app.m_measParams.m_strUnits = kUnitLetters[unit];
    Init();
}

void UnitDlgModel::Store(int unit, int firstArrival, int verticalScale, float groundVelocity) {
    m_nUnit = unit;
    m_nFirstArrival = firstArrival;
    m_nVerticalScale = verticalScale;
    m_fGroundVelocity = groundVelocity;
    const float f = m_app.m_measParams.UnitFactor();
    // Only the low 16 bits are kept, read as signed: 65535 becomes -1, and 70000 becomes 4464.
    CurrentParam(m_app).m_nTimeZero = static_cast<int16_t>(static_cast<uint16_t>(firstArrival & 0xFFFF));
    m_app.m_nScale = verticalScale == 0 ? 1 : 0;
    m_app.m_fVelocity = f * groundVelocity;
    // checkedId() gives -1 when no unit radio is checked, and the units letter then stays as it
    // was.
    if (unit >= 0 && unit <= 2) m_app.m_measParams.m_strUnits = kUnitLetters[unit];
}

std::string UnitDlgModel::VelocityLabel() const { return m_app.m_measParams.UnitName() + "/\xC2\xB5s"; }

// ---- CUnitDlg ----

CUnitDlg::CUnitDlg(CAppState& app, QWidget* parent)
    : QDialog(parent),
      m_model(app),
      m_units(new QButtonGroup(this)),
      m_scale(new QButtonGroup(this)),
      m_firstArrival(new QLineEdit(this)),
      m_velocity(new QLineEdit(this)),
      m_velocityUnit(new QLabel(this)) {
    setWindowTitle("Options");
    m_firstArrival->setObjectName("edit1033");
    m_velocity->setObjectName("edit1060");
    m_velocityUnit->setObjectName("static1147");
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel("First arrival", this), 0, 0);
    fields->addWidget(m_firstArrival, 0, 1);
    fields->addWidget(new QLabel("samples", this), 0, 2);
    fields->addWidget(new QLabel("Ground Velocity", this), 1, 0);
    fields->addWidget(m_velocity, 1, 1);
    fields->addWidget(m_velocityUnit, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RadioGroup(this, "Distance units", {"&Meters", "&Feet", "&Inches"}, m_units, "unit"));
    layout->addWidget(RadioGroup(this, "Vertical scale", {"&Time", "&Depth"}, m_scale, "scale"));
    layout->addLayout(fields);
    layout->addWidget(buttons);
    // setChecked does not emit idClicked, so ShowMembers checking radios does not call back into
    // this handler.
    connect(m_units, &QButtonGroup::idClicked, this, [this](int id) { OnUnitClicked(id); });

    // Init runs before ShowMembers, so the controls open with the state's values.
    m_model.Init();
    ShowMembers();
}

void CUnitDlg::ShowMembers() {
    // With no unit read, no radio is checked; an exclusive group would keep the old one.
    m_units->setExclusive(false);
    for (QAbstractButton* b : m_units->buttons()) b->setChecked(m_units->id(b) == m_model.m_nUnit);
    m_units->setExclusive(true);
    if (QAbstractButton* b = m_scale->button(m_model.m_nVerticalScale)) b->setChecked(true);
    FieldExchange::Put(m_firstArrival, static_cast<long long>(m_model.m_nFirstArrival));
    // Six significant digits, as the operator has always seen the velocity.
    m_velocity->setText(QString::number(static_cast<double>(m_model.m_fGroundVelocity), 'g', 6));
    m_velocityUnit->setText(QString::fromStdString(m_model.VelocityLabel()));
}

void CUnitDlg::OnUnitClicked(int unit) {
    // The fields are replaced by the stored values at once, so only the radios are read here.
    m_model.ClickUnit(unit);
    ShowMembers();
}

bool CUnitDlg::OnOK() {
    // Both edits are read through one FieldExchange. Nothing is stored and the dialog stays open
    // unless ok() reports that the reads succeeded.
    FieldExchange dx(GetNotifier());
    int firstArrival = 0;
    float velocity = 0;
    dx.Integer(m_firstArrival, firstArrival);
    dx.Number(m_velocity, velocity);
    if (!dx.ok()) return false;
    // The scale group always has a checked radio after ShowMembers, because Init only gives 0 or
    // 1. A -1 here would be stored as scale 0.
    m_model.Store(m_units->checkedId(), firstArrival, m_scale->checkedId(), velocity);
    accept();
    return true;
}

}  // namespace gpr

/*
 * Lays out the hardware set-up controls and copies values between them and a CuSetupModel. DoModal
 * has the model read its state and Push fill the controls; OK runs Pull and then the model's OnOK.
 * The dialog closes only when the model accepts. Otherwise it stays open with the offset field
 * ready for retyping.
 */
#include "dialogs/cu_setup_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace gpr {

CCUSetup::CCUSetup(QWidget* parent, CuSetupModel& model)
    : QDialog(parent),
      m_model(model),
      m_unitText(new QLabel(this)),
      m_checkAudio(new QCheckBox(QStringLiteral("Enable a&udio indicator"), this)),
      m_checkMissed(new QCheckBox(QStringLiteral("Enable \"Missed traces mode\""), this)),
      m_checkKill(new QCheckBox(QStringLiteral("Enable killswitch"), this)),
      m_checkBidirectional(new QCheckBox(QStringLiteral("Enable bidirectional measurement"), this)),
      m_checkDcFilter(new QCheckBox(QStringLiteral("Enable DC filter during measurement"), this)),
      m_comboAdapter(new QComboBox(this)),
      m_editEthCorr(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Hardware setup"));
    m_unitText->setObjectName("static1171");
    // The identity text is shown exactly as given and is never read as rich text.
    m_unitText->setTextFormat(Qt::PlainText);
    m_comboAdapter->setObjectName("combo1089");
    m_editEthCorr->setObjectName("edit1207");
    // Digits only, as the field always took.
    m_editEthCorr->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_editEthCorr));
    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("Hardware version :"), m_unitText);
    auto* general = new QGroupBox(QStringLiteral("General settings"), this);
    auto* g = new QVBoxLayout(general);
    for (QCheckBox* c : {m_checkAudio, m_checkMissed, m_checkKill, m_checkBidirectional, m_checkDcFilter}) g->addWidget(c);
    auto* ethernet = new QGroupBox(QStringLiteral("Ethernet interface"), this);
    auto* e = new QFormLayout(ethernet);
    e->addRow(m_comboAdapter);
    e->addRow(QStringLiteral("Ethernet offset correction (normally = 0):"), m_editEthCorr);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK is routed through OnOK rather than straight to accept, so a value the model rejects keeps
    // the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(general);
    layout->addWidget(ethernet);
    layout->addWidget(buttons);
}

int CCUSetup::DoModal() {
    m_model.Open();
    Push();
    return exec();
}

void CCUSetup::Push() {
    // Cleared first so that a second Push does not append the adapter names twice.
    m_comboAdapter->clear();
    for (const auto& a : m_model.m_adapters) m_comboAdapter->addItem(QString::fromStdString(a));
    // An index of -1 leaves the combo box with no current entry.
    m_comboAdapter->setCurrentIndex(m_model.m_adapterSel);
    m_unitText->setText(QString::fromStdString(m_model.m_strUnitText));
    m_checkAudio->setChecked(m_model.m_bAudio);
    m_checkMissed->setChecked(m_model.m_bMissedTraces);
    m_checkKill->setChecked(m_model.m_bKillSwitch);
    m_checkBidirectional->setChecked(m_model.m_bBidirectional);
    m_checkDcFilter->setChecked(m_model.m_bDcFilter);
    m_editEthCorr->setText(QString::fromStdString(m_model.m_strEthCorr));
}

void CCUSetup::Pull() {
    m_model.m_adapterSel = m_comboAdapter->currentIndex();
    m_model.m_bAudio = m_checkAudio->isChecked();
    m_model.m_bMissedTraces = m_checkMissed->isChecked();
    m_model.m_bKillSwitch = m_checkKill->isChecked();
    m_model.m_bBidirectional = m_checkBidirectional->isChecked();
    m_model.m_bDcFilter = m_checkDcFilter->isChecked();
    m_model.m_strEthCorr = m_editEthCorr->text().toStdString();
}

void CCUSetup::OnOK() {
    Pull();
    if (m_model.OnOK()) {
        accept();
        return;
    }
    // By the time it refuses the offset, the model has already stored the five options and the
    // adapter index. A later Cancel therefore keeps them.
    m_editEthCorr->setFocus();
    m_editEthCorr->selectAll();
}

}  // namespace gpr

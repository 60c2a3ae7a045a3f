/*
 * Builds the antenna test dialog and keeps its widgets in step with AntTestModel, which holds all
 * of the test's state. Each button handler copies the editable fields into the model, runs one
 * model action and, except for Save, shows the model's fields again. The result edits and the
 * trace number are only written from the model, never read back. Every way of closing goes through
 * reject, which asks the model for confirmation first.
 */
#include "dialogs/ant_test_dlg.h"
#include "dialogs/dialog_requests.h"
#include "dialogs/test_dialog_parts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "acquisition/measure_app.h"
#include "platform/notifier.h"

namespace gpr {

using namespace test_dialog_parts;

// The model gets its trace source from AcquireFrom(measure) and a notifier, GetNotifier() when
// none is passed, before any widget is built.
CAntTest::CAntTest(QWidget* parent, CAppState& state, CMeasureApp& measure, Notifier* notifier)
    : QDialog(parent), m_model(state, AcquireFrom(measure), notifier ? notifier : GetNotifier())
{
    setWindowTitle("Antenna test");
    m_reference = new QCheckBox("Reference", this);
    m_reference->setObjectName("check1062");
    m_antenna = Edit(this, "edit1012");
    m_tPlus = Edit(this, "edit1132", false, true);
    m_tMinus = Edit(this, "edit1178", false, true);
    m_r = Edit(this, "edit1179", false, true);
    m_comment = Edit(this, "edit1148");
    m_refFrequency = Edit(this, "edit1180", true);
    m_refAmplitude = Edit(this, "edit1181", true);
    m_refDifference = Edit(this, "edit1182", true);
    m_frequency = Edit(this, "edit1183", true);
    m_amplitude = Edit(this, "edit1184", true);
    m_difference = Edit(this, "edit1185", true);
    m_traceNo = new QLabel(this);
    m_traceNo->setObjectName("static1190");
    // The trace number is a label drawn as a sunken panel, so it cannot be edited.
    m_traceNo->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    auto* top = new QHBoxLayout;
    top->addWidget(m_reference);
    top->addStretch();
    auto* antennaLabel = new QLabel("&Antenna", this);
    // The buddy makes the &A shortcut move focus to the antenna edit.
    antennaLabel->setBuddy(m_antenna);
    top->addWidget(antennaLabel);
    top->addWidget(m_antenna);

    auto* results = new QGridLayout;
    results->addWidget(new QLabel("Frequency (MHz)", this), 0, 1);
    results->addWidget(new QLabel("Amplitude", this), 0, 2);
    results->addWidget(new QLabel("Difference", this), 0, 3);
    results->addWidget(new QLabel("Reference", this), 1, 0);
    results->addWidget(m_refFrequency, 1, 1);
    results->addWidget(m_refAmplitude, 1, 2);
    results->addWidget(m_refDifference, 1, 3);
    results->addWidget(new QLabel("This antenna", this), 2, 0);
    results->addWidget(m_frequency, 2, 1);
    results->addWidget(m_amplitude, 2, 2);
    results->addWidget(m_difference, 2, 3);

    auto* currents = new QGridLayout;
    // Each current row is a label, its edit and the mA unit, in rows 0 to 2.
    const std::pair<const char*, QLineEdit*> rows[] = {{"T+", m_tPlus}, {"T-", m_tMinus}, {"R", m_r}};
    for (int i = 0; i < 3; ++i) {
        currents->addWidget(new QLabel(rows[i].first, this), i, 0);
        currents->addWidget(rows[i].second, i, 1);
        currents->addWidget(new QLabel("mA", this), i, 2);
    }
    auto* commentBox = new QVBoxLayout;
    commentBox->addWidget(new QLabel("Comment", this));
    commentBox->addWidget(m_comment);
    commentBox->addWidget(m_traceNo);
    auto* lower = new QHBoxLayout;
    lower->addLayout(currents);
    // Stretch factor 1 gives the comment column all the spare width.
    lower->addLayout(commentBox, 1);

    auto* measureButton = Button(this, "&Measure", "button1186");
    m_next = Button(this, "&Next", "button1187");
    m_save = Button(this, "&Save", "button1042");
    auto* close = Button(this, "&Close", "button2");
    // As the default button, Close also answers Enter, which goes through the same confirmation in
    // reject.
    close->setDefault(true);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {measureButton, m_next, m_save, close})
        buttons->addWidget(b);
    connect(measureButton, &QPushButton::clicked, this, [this] { OnMeasure(); });
    connect(m_next, &QPushButton::clicked, this, [this] { OnNext(); });
    connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
    // Close is tied to reject, so it asks just as Esc and the close box do.
    connect(close, &QPushButton::clicked, this, &CAntTest::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(results);
    layout->addLayout(lower);
    layout->addLayout(buttons);

    // Init loads the log into the model first, so ShowFields shows the last logged row.
    m_model.Init();
    ShowFields();
}

void CAntTest::ReadFields()
{
    // Only the editable fields are read; the results stay as the model computed them.
    m_model.m_bReference = m_reference->isChecked();
    m_model.m_strAntenna = S(m_antenna);
    m_model.m_strCurTPlus = S(m_tPlus);
    m_model.m_strCurTMinus = S(m_tMinus);
    m_model.m_strCurR = S(m_r);
    m_model.m_strComment = S(m_comment);
}

void CAntTest::ShowFields()
{
    m_reference->setChecked(m_model.m_bReference);
    m_antenna->setText(Q(m_model.m_strAntenna));
    m_tPlus->setText(Q(m_model.m_strCurTPlus));
    m_tMinus->setText(Q(m_model.m_strCurTMinus));
    m_r->setText(Q(m_model.m_strCurR));
    m_comment->setText(Q(m_model.m_strComment));
    m_refFrequency->setText(Q(m_model.m_strRefFrequency));
    m_refAmplitude->setText(Q(m_model.m_strRefAmplitude));
    m_refDifference->setText(Q(m_model.m_strRefDifference));
    m_frequency->setText(Q(m_model.m_strFrequency));
    m_amplitude->setText(Q(m_model.m_strAmplitude));
    m_difference->setText(Q(m_model.m_strDifference));
    m_traceNo->setText(QString::number(m_model.m_nTraceNo));
    m_next->setEnabled(m_model.m_bNextEnabled);
    m_save->setEnabled(m_model.m_bSaveEnabled);
}

void CAntTest::OnMeasure()
{
    ReadFields();
    m_model.Measure();
    // Shown again so the new results, trace number and button states appear.
    ShowFields();
}

void CAntTest::OnNext()
{
    ReadFields();
    // Next clears the results and increments the antenna name; ShowFields then shows them.
    m_model.Next();
    ShowFields();
}

void CAntTest::OnSave()
{
    // No ShowFields afterwards: Save changes no shown field.
    ReadFields();
    m_model.Save();
}

void CAntTest::reject()
{
    // Only a Yes closes the dialog; otherwise it stays open with its state.
    if (m_model.ConfirmClose())
        QDialog::reject();
}

int RunAntennaTest(CAppState& state, CMeasureApp& measure, DialogRunner& dialogs)
{
    // Built with no parent; the return is the code the runner reports for the dialog.
    CAntTest dlg(nullptr, state, measure);
    return dialogs.Run(OwnStateRequest(DialogId::AntennaTest, dlg)).code;
}

}  // namespace gpr

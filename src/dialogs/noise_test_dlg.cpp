/*
 * Builds the noise-test window over a NoiseTestModel: fields for S/N, order and date, a progress
 * bar and four buttons. Each button first copies the fields into the model (ReadFields), calls it,
 * and where the model may change the text shows it back (ShowFields). The report's save dialog is
 * a replaceable function that RouteChoosers wraps for the program's runner, and closing asks the
 * model for confirmation.
 */
#include "dialogs/noise_test_dlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/dialog_requests.h"
#include "dialogs/test_dialog_parts.h"
#include "platform/notifier.h"

namespace gpr {

using namespace test_dialog_parts;

// With no notifier given, GetNotifier() is used, and the model reads its traces through
// AcquireFrom(measure).
CNoiseDlg::CNoiseDlg(QWidget* parent, CAppState& state, CMeasureApp& measure, Notifier* notifier,
                     LocalTimeSource clock)
    : QDialog(parent), m_model(state, AcquireFrom(measure), notifier ? notifier : GetNotifier(), std::move(clock))
{
    setWindowTitle("Noise test");
    m_sn = Edit(this, "edit1193");
    m_order = Edit(this, "edit1194");
    m_date = Edit(this, "edit1195");
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("progress1196");
    m_progress->setTextVisible(false);

    auto* fields = new QGridLayout;
    const std::pair<const char*, QLineEdit*> rows[] = {{"S/N", m_sn}, {"Order", m_order}, {"Date", m_date}};
    for (int i = 0; i < 3; ++i) {
        fields->addWidget(new QLabel(rows[i].first, this), i, 0);
        fields->addWidget(rows[i].second, i, 1);
    }
    auto* measureButton = Button(this, "&Measure", "button1186");
    auto* next = Button(this, "&Next", "button1187");
    auto* save = Button(this, "&Save", "button1042");
    auto* close = Button(this, "&Close", "button2");
    // Close is the default button, so Enter goes to Close, which still asks before closing through
    // reject().
    close->setDefault(true);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {measureButton, next, save, close})
        buttons->addWidget(b);
    connect(measureButton, &QPushButton::clicked, this, [this] { OnMeasure(); });
    connect(next, &QPushButton::clicked, this, [this] { OnNext(); });
    connect(save, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(close, &QPushButton::clicked, this, &CNoiseDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);

    // A save-mode file dialog starting at the given name, appending .txt when no suffix is typed,
    // with overwrite confirmation left on; Cancel or no selection gives an empty path.
    m_chooseReportFile = [](QWidget* owner, const std::string& startName) {
        QFileDialog chooser(owner, QString(), Q(startName), "Text Files (*.txt);;All Files (*)");
        chooser.setAcceptMode(QFileDialog::AcceptSave);
        chooser.setDefaultSuffix("txt");
        chooser.setOption(QFileDialog::DontConfirmOverwrite, false);
        return chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty()
                   ? chooser.selectedFiles().first().toStdString()
                   : std::string();
    };

    m_progress->hide();
    // Init zeroes the tables and sets today's date before ShowFields puts it in the date field.
    m_model.Init();
    ShowFields();
}

void CNoiseDlg::ReadFields()
{
    m_model.m_strSN = S(m_sn);
    m_model.m_strOrder = S(m_order);
    m_model.m_strDate = S(m_date);
}

void CNoiseDlg::ShowFields()
{
    m_sn->setText(Q(m_model.m_strSN));
    m_order->setText(Q(m_model.m_strOrder));
    m_date->setText(Q(m_model.m_strDate));
}

void CNoiseDlg::OnMeasure()
{
    ReadFields();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The range is 30 (3 ramps x 10 rows), one step per trace; if Measure returns without
    // measuring, the bar hides again at 0.
    m_progress->setRange(0, NoiseTestModel::kRamps * NoiseTestModel::kRows);
    m_progress->setValue(0);
    m_progress->show();
    // The bar repaints between traces; no user input is handled until the run ends.
    m_model.Measure([this] {
        m_progress->setValue(m_progress->value() + 1);
        m_progress->repaint();
    });
    m_progress->hide();
    QApplication::restoreOverrideCursor();
}

void CNoiseDlg::OnNext()
{
    ReadFields();
    // Only the S/N is cleared; order and date carry over.
    m_model.Next();
    ShowFields();
}

void CNoiseDlg::OnSave()
{
    ReadFields();
    // The S/N is the suggested file name; an empty path from Cancel writes nothing.
    const std::string path = m_chooseReportFile ? m_chooseReportFile(nullptr, m_model.m_strSN) : std::string();
    if (!path.empty())
        m_model.SaveReport(path);
}

void CNoiseDlg::reject()
{
    // Close, Escape and the window's close box all arrive here, and the dialog closes only when
    // ConfirmClose agrees.
    if (m_model.ConfirmClose())
        QDialog::reject();
}

void CNoiseDlg::RouteChoosers(DialogRunner& dialogs)
{
    // The current chooser is captured by value as the fallback; dialogs is held by reference and
    // must outlive this dialog.
    m_chooseReportFile = [&dialogs, real = m_chooseReportFile](QWidget* owner, const std::string& startName) {
        return ChooseFile(dialogs, DialogId::NoiseReport, owner, [&] { return real ? real(owner, startName) : ""; });
    };
}

int RunNoiseTest(CAppState& state, CMeasureApp& measure, DialogRunner& dialogs)
{
    // The dialog lives on this stack frame with no parent; the runner returns its result code.
    CNoiseDlg dlg(nullptr, state, measure);
    dlg.RouteChoosers(dialogs);
    return dialogs.Run(OwnStateRequest(DialogId::NoiseTest, dlg)).code;
}

}  // namespace gpr

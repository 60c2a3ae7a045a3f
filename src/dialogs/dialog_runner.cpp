/*
 * Counts the modal loops on the stack and holds deferred work until the count returns to zero,
 * then runs that work from a zero-length timer. Run wraps each dialog in a LoopGuard and calls
 * afterRun once the dialog has returned. Open shows a window without counting it. CancelAll marks
 * the runner as refusing and closes whatever is up. QtDialogRunner does the actual showing and
 * closing.
 */
#include "dialogs/dialog_runner.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace gpr {

const char* DialogName(DialogId id) {
    switch (id) {
        case DialogId::MessageBox:
            return "message box";
        case DialogId::About:
            return "about box";
        case DialogId::FileOpen:
            return "file open";
        case DialogId::NewMeasurement:
            return "new measurement";
        case DialogId::DataFolder:
            return "data folder";
        case DialogId::HardwareSetup:
            return "hardware set-up";
        case DialogId::AntennaList:
            return "antenna list";
        case DialogId::StringEntry:
            return "string entry";
        case DialogId::MeasurementInfo:
            return "measurement information";
        case DialogId::TagInterval:
            return "tag interval";
        case DialogId::MeasurementSettings:
            return "measurement settings";
        case DialogId::NoiseTest:
            return "noise test";
        case DialogId::AntennaTest:
            return "antenna test";
        case DialogId::GpsSetup:
            return "GPS set-up";
        case DialogId::WheelCalibration:
            return "wheel calibration";
        case DialogId::WheelList:
            return "wheel list";
        case DialogId::Palette:
            return "palette";
        case DialogId::Units:
            return "units";
        case DialogId::Markers:
            return "markers";
        case DialogId::FilterEditor:
            return "filter editor";
        case DialogId::ViewMenu:
            return "view menu";
        case DialogId::NavigatorMenu:
            return "navigator menu";
        case DialogId::PrintSetup:
            return "print set-up";
        case DialogId::Print:
            return "print";
        case DialogId::PrintPreview:
            return "print preview";
        case DialogId::PresetName:
            return "preset name";
        case DialogId::PaletteColour:
            return "palette colour";
        case DialogId::PaletteLoad:
            return "palette load";
        case DialogId::PaletteSave:
            return "palette save";
        case DialogId::MarkerColour:
            return "marker colour";
        case DialogId::NoiseReport:
            return "noise report";
    }
    // Reached only for a value outside the listed enumerators.
    return "dialog";
}

DialogResult DialogRunner::Run(DialogRequest request) {
    if (m_bRefuse) return {};
    DialogResult result;
    {
        const LoopGuard loop(*this);
        result = Present(request);
    }
    if (afterRun) afterRun();
    return result;
}

DialogResult DialogRunner::Open(DialogRequest request) {
    if (m_bRefuse) return {};
    return Present(request);
}

void DialogRunner::Leave() {
    // Work queued while a loop was up is released only when the outermost loop ends.
    if (--m_depth == 0 && !m_after.empty()) Schedule();
}

void DialogRunner::AfterLoops(std::function<void()> fn) {
    m_after.push_back(std::move(fn));
    if (!InLoop()) Schedule();
}

void DialogRunner::CancelAll() {
    // Set before closing anything, so any dialog that a closing window tries to open is refused.
    m_bRefuse = true;
    if (InLoop()) CancelOpen();
}

void DialogRunner::Schedule() {
    if (m_bScheduled) return;
    // The flag keeps only one timer pending, however often Schedule is called.
    m_bScheduled = true;
    // From the loop, so that the code that ran the last dialog has returned
    // before anything here runs.
    QTimer::singleShot(0, this, [this] { RunDeferred(); });
}

void DialogRunner::RunDeferred() {
    // Cleared first so that a dialog opened and closed by fn can schedule a fresh pass.
    m_bScheduled = false;
    // The timer can fire inside a dialog that opened after Schedule. The pass then stops, and that
    // dialog's Leave schedules the queue again.
    while (!m_after.empty()) {
        // A dialog opened by one of them (or a loop nobody told us about) holds the
        // rest back again.
        if (InLoop()) return;
        std::function<void()> fn = std::move(m_after.front());
        m_after.pop_front();
        fn();
    }
}

DialogResult QtDialogRunner::Present(DialogRequest& request) {
    // A request without a show function ends as Cancel.
    return request.show ? request.show(request.parent) : DialogResult{};
}

void QtDialogRunner::CancelOpen() {
    // Menus first (a menu is on top of any dialog), then every modal dialog and
    // box; done() ends each one's loop without the questions its own reject() may
    // ask. Dialogs of the filters library are among them.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        QPointer<QWidget> guard(popup);
        popup->close();
        // A popup that stays up after close would be returned again forever, so the loop stops
        // there. The QPointer turns null if closing deleted the popup.
        if (guard && guard->isVisible()) break;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        // Message boxes are QDialogs too, so they are ended here as well.
        if (dialog && dialog->isVisible()) dialog->done(QDialog::Rejected);
    }
}

}  // namespace gpr

#pragma once
// Requests for the dialog runner: each names its dialog, carries its model and
// builds the real dialog from it.
#include <QDialog>
#include <string>

#include "dialogs/dialog_runner.h"

namespace gpr {

class AntennaListModel;
class CuSetupModel;
class InfoModel;
class NewDialogModel;
class TagIntervalModel;

// What the text entry asks; the entered text comes back in DialogResult::text.
struct StringEntryPrompt {
    std::string caption;
    std::string prompt;
};

DialogRequest NewMeasurementRequest(QWidget* parent, NewDialogModel& model);
DialogRequest HardwareSetupRequest(QWidget* parent, CuSetupModel& model);
DialogRequest AntennaListRequest(QWidget* parent, AntennaListModel& model);
DialogRequest MeasurementInfoRequest(QWidget* parent, InfoModel& model);
DialogRequest TagIntervalRequest(QWidget* parent, TagIntervalModel& model);
DialogRequest StringEntryRequest(QWidget* parent, StringEntryPrompt& prompt);
// The folder browser from start; the chosen folder comes back in
// DialogResult::text (Accepted).
DialogRequest DataFolderRequest(QWidget* parent, std::string& start);

// A dialog that holds its own state, built by the caller: the model is the
// dialog itself.
template <class Dialog>
DialogRequest OwnStateRequest(DialogId id, Dialog& dialog) {
    return {id, dialog.parentWidget(), &dialog, [&dialog](QWidget*) { return DialogResult{dialog.exec(), {}}; }};
}

}  // namespace gpr

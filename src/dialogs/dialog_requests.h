#pragma once
// Requests for the dialog runner: each names its dialog, carries its model and
// builds the real dialog from it.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>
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

// Choosers a dialog opens from inside its own loop; real shows the real one.
// A file: the chosen path (DialogResult::text), empty after Cancel.
std::string ChooseFile(DialogRunner& dialogs, DialogId id, QWidget* parent, std::function<std::string()> real);
// A colour (0x00BBGGRR) from start: the chosen one, nothing after Cancel (the
// request's model is the colour, which a script sets).
std::optional<uint32_t> ChooseColour(DialogRunner& dialogs, DialogId id, QWidget* parent, uint32_t start,
                                     std::function<std::optional<uint32_t>(uint32_t)> real);

// A dialog that holds its own state, built by the caller: the model is the
// dialog itself.
template <class Dialog>
DialogRequest OwnStateRequest(DialogId id, Dialog& dialog) {
    return {id, dialog.parentWidget(), &dialog, [&dialog](QWidget*) { return DialogResult{dialog.exec(), {}}; }};
}

}  // namespace gpr

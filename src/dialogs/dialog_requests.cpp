/*
 * Builds DialogRequest values whose show function constructs the matching window on the stack and
 * runs it modally, so each run gets a fresh window over a model the caller owns. The model pointer
 * travels in the request. The choosers route a real file or colour picker through the runner, so
 * the picker counts as a loop and is refused after CancelAll.
 */
#include "dialogs/dialog_requests.h"

#include <QFileDialog>

#include "dialogs/antenna_list_dlg.h"
#include "dialogs/cu_setup_dlg.h"
#include "dialogs/info_dlg.h"
#include "dialogs/new_dialog.h"
#include "dialogs/string_entry_dlg.h"
#include "dialogs/tag_interval_dlg.h"

namespace gpr {

DialogRequest NewMeasurementRequest(QWidget* parent, NewDialogModel& model) {
    // The lambda holds the model by reference, so the model has to outlive every run of the
    // request.
    return {DialogId::NewMeasurement, parent, &model, [&model](QWidget* p) {
                return DialogResult{CNewDialog(p, model).DoModal(), {}};
            }};
}

DialogRequest HardwareSetupRequest(QWidget* parent, CuSetupModel& model) {
    return {DialogId::HardwareSetup, parent, &model, [&model](QWidget* p) {
                return DialogResult{CCUSetup(p, model).DoModal(), {}};
            }};
}

DialogRequest AntennaListRequest(QWidget* parent, AntennaListModel& model) {
    return {DialogId::AntennaList, parent, &model, [&model](QWidget* p) {
                return DialogResult{CAntennaDlg(p, model).DoModal(), {}};
            }};
}

DialogRequest MeasurementInfoRequest(QWidget* parent, InfoModel& model) {
    return {DialogId::MeasurementInfo, parent, &model, [&model](QWidget* p) {
                return DialogResult{CInfoDlg(p, model).DoModal(), {}};
            }};
}

DialogRequest TagIntervalRequest(QWidget* parent, TagIntervalModel& model) {
    return {DialogId::TagInterval, parent, &model, [&model](QWidget* p) {
                return DialogResult{DorviDlg(p, model).DoModal(), {}};
            }};
}

DialogRequest StringEntryRequest(QWidget* parent, StringEntryPrompt& prompt) {
    return {DialogId::StringEntry, parent, &prompt, [&prompt](QWidget* p) {
                CStringEntryDlg dlg(p);
                dlg.m_strCaption = prompt.caption;
                dlg.m_strPrompt = prompt.prompt;
                const int code = dlg.DoModal();
                // The entered text is passed on only after OK; a cancelled entry returns an empty
                // text.
                return DialogResult{code, code == QDialog::Accepted ? dlg.m_strText : std::string()};
            }};
}

DialogRequest DataFolderRequest(QWidget* parent, std::string& start) {
    return {DialogId::DataFolder, parent, &start, [&start](QWidget* p) {
                const QString dir = QFileDialog::getExistingDirectory(
                    p, QStringLiteral("Select folder for radar data files"), QString::fromStdString(start));
                // An empty path means the browser was cancelled, which becomes the default result
                // with code 0.
                if (dir.isEmpty()) return DialogResult{};
                return DialogResult{QDialog::Accepted, dir.toStdString()};
            }};
}

std::string ChooseFile(DialogRunner& dialogs, DialogId id, QWidget* parent, std::function<std::string()> real) {
    // Run returns before this function does, so the reference to real stays valid. A missing real
    // and an empty choice both count as Cancel.
    const DialogResult r = dialogs.Run({id, parent, {}, [&real](QWidget*) {
                                            std::string chosen = real ? real() : std::string();
                                            return chosen.empty() ? DialogResult{}
                                                                  : DialogResult{QDialog::Accepted, chosen};
                                        }});
    return r.Accepted() ? r.text : std::string();
}

std::optional<uint32_t> ChooseColour(DialogRunner& dialogs, DialogId id, QWidget* parent, uint32_t start,
                                     std::function<std::optional<uint32_t>(uint32_t)> real) {
    uint32_t colour = start;
    // The model points at the local colour. real receives it as its start, and a successful choice
    // overwrites it. The value is read back only when the result is Accepted.
    const DialogResult r = dialogs.Run({id, parent, &colour, [&real, &colour](QWidget*) {
                                            const std::optional<uint32_t> c = real ? real(colour) : std::nullopt;
                                            if (!c) return DialogResult{};
                                            colour = *c;
                                            return DialogResult{QDialog::Accepted, {}};
                                        }});
    return r.Accepted() ? std::optional<uint32_t>(colour) : std::nullopt;
}

}  // namespace gpr

#pragma once
// The one place that runs the program's modal dialogs, message boxes and pop-up
// menus. Each of them runs an event loop of its own, inside which timers,
// sockets and signals go on arriving; the runner knows when such a loop is up,
// and work that must not run inside one (closing the program, remote commands,
// anything that closes or replaces a document) waits in AfterLoops until every
// loop has returned to its caller.
#include <QObject>
#include <any>
#include <deque>
#include <functional>
#include <string>

class QWidget;

namespace gpr {

// Every dialog, box and menu the program can show.
enum class DialogId {
    MessageBox,
    About,
    FileOpen,
    NewMeasurement,
    DataFolder,
    HardwareSetup,
    AntennaList,
    StringEntry,
    MeasurementInfo,
    TagInterval,
    MeasurementSettings,
    NoiseTest,
    AntennaTest,
    GpsSetup,
    WheelCalibration,
    WheelList,
    Palette,
    Units,
    Markers,
    FilterEditor,
    ViewMenu,
    NavigatorMenu,
    PrintSetup,
    Print,
    PrintPreview,
    // Opened from inside another dialog.
    PresetName,     // the settings dialog's "Save as preset" name
    PaletteColour,  // the palette manager's colour of a cell
    PaletteLoad,
    PaletteSave,
    MarkerColour,
    NoiseReport,  // the noise test's report file
};
const char* DialogName(DialogId id);

// How a dialog, box or menu ended.
struct DialogResult {
    // 1 (QDialog::Accepted) after OK, 0 after Cancel; a box's Answer; a menu's
    // chosen item (-1: none).
    int code = 0;
    // A chosen text (file, folder, entry); empty after Cancel.
    std::string text;
    bool Accepted() const { return code == 1; }
};

struct DialogRequest {
    DialogId id = DialogId::MessageBox;
    QWidget* parent = nullptr;
    // What the dialog edits: a pointer to its model (or to the dialog object
    // where it holds its own state).
    std::any model;
    // Builds the real dialog from the model and runs it.
    std::function<DialogResult(QWidget* parent)> show;
};

class DialogRunner : public QObject {
public:
    ~DialogRunner() override = default;
    // Runs the request; after a CancelAll it answers Cancel without showing
    // anything.
    DialogResult Run(DialogRequest request);
    // Opens a window that stands without a loop of its own (a notice that only informs): the program goes
    // on at once, so nothing that waits for loops waits for it. Nothing opens after a CancelAll.
    DialogResult Open(DialogRequest request);
    // True while a dialog, box or menu is up (its loop is on the stack).
    bool InLoop() const { return m_depth > 0; }
    // Runs fn from the program's loop: now when no dialog is up (on the next pass
    // of the loop), else once the outermost one has returned to its caller and
    // that caller has returned too.
    void AfterLoops(std::function<void()> fn);
    // Ends every open dialog, box and menu as Cancel, without asking, and refuses
    // every later one: the program is going down.
    void CancelAll();
    bool Cancelled() const { return m_bRefuse; }
    // Called after every Run has returned: what a dialog changed is looked at there, in one place.
    std::function<void()> afterRun;

    // Counts a loop the runner does not run itself (a progress window whose
    // updates run events) as up while it lives.
    class LoopGuard {
    public:
        explicit LoopGuard(DialogRunner& runner) : m_runner(runner) { m_runner.Enter(); }
        ~LoopGuard() { m_runner.Leave(); }
        LoopGuard(const LoopGuard&) = delete;
        LoopGuard& operator=(const LoopGuard&) = delete;

    private:
        DialogRunner& m_runner;
    };

protected:
    virtual DialogResult Present(DialogRequest& request) = 0;
    // Closes whatever is up as Cancel.
    virtual void CancelOpen() = 0;

private:
    void Enter() { ++m_depth; }
    void Leave();
    void Schedule();
    void RunDeferred();

    int m_depth = 0;
    bool m_bRefuse = false;
    bool m_bScheduled = false;
    std::deque<std::function<void()>> m_after;
};

// The program's runner: shows the real dialogs.
class QtDialogRunner : public DialogRunner {
protected:
    DialogResult Present(DialogRequest& request) override;
    void CancelOpen() override;
};

}  // namespace gpr

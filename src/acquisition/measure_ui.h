#pragma once
// What the measurement operations need from the window side. The shell implements it with its frames and
// views; the headless controller of the tests records every call. All calls come on the UI thread.
namespace gpr {

class CMeasureDoc;

class MeasureUi {
public:
    virtual ~MeasureUi() = default;

    // The busy cursor around the start sequence.
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
    // Makes slot and channel (code slot * 10 + channel) current, as WM_SELECT_CHANNEL sent to the main
    // frame does; runs before it returns.
    virtual void SelectChannel(int code) = 0;
    // Redraws the views of the active document (hint as the document's RefreshViews takes it).
    virtual void RefreshViews(int hint) = 0;
    virtual void Beep(int frequencyHz, int durationMs) = 0;
    // File New: opens a new document and makes it active.
    virtual void FileNew() = 0;
    // Closes the document as its own close does (stop, close the files, forget it).
    virtual void CloseDocument(CMeasureDoc* doc) = 0;
    // The document of the active child window, or null.
    virtual CMeasureDoc* ActiveDocument() = 0;
};

// Shows the busy cursor for a scope.
class WaitCursor {
public:
    explicit WaitCursor(MeasureUi& ui) : m_ui(ui) { m_ui.BeginWaitCursor(); }
    ~WaitCursor() { m_ui.EndWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    MeasureUi& m_ui;
};

}  // namespace gpr

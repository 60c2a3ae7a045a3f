/*
 * Builds the view's command handling in its constructor: update rules for New, Open, Print and
 * Print Direct that read the shell state on each query, text rules for the four status panes that
 * read the view state and navigation, and, only when a print helper is given, Print, Print Direct
 * and Print Preview commands passed on to it.
 */
#include "shell/shell_view.h"

#include "display/view_interaction.h"
#include "resources/command_ids.h"
#include "shell/print_commands.h"

namespace gpr {

CShellView::CShellView(CViewState* state, CViewDocument* doc, ShellStateFn shellState, PrintCommands* print,
                       QWidget* parent)
    : CDK_RX5View(state, doc, parent) {
    auto notMeasuring = [shellState](CmdUI& ui) { ui.Enable(!shellState().measuring); };
    OnUpdate(ID_FILE_OPEN, notMeasuring);
    OnUpdate(ID_FILE_PRINT, notMeasuring);
    OnUpdate(ID_FILE_PRINT_DIRECT, notMeasuring);
    OnUpdate(ID_FILE_NEW, [shellState](CmdUI& ui) {
        const ShellState s = shellState();
        ui.Enable(s.connected && !s.measuring);
    });
    InstallIndicatorRules();
    // Without a print helper the print update rules stay installed but no print commands are
    // handled here.
    if (!print) return;
    OnCommand(ID_FILE_PRINT, [this, print](uint32_t) { print->OnFilePrint(*this); });
    OnCommand(ID_FILE_PRINT_DIRECT, [this, print](uint32_t) { print->OnFilePrintDirect(*this); });
    OnCommand(ID_FILE_PRINT_PREVIEW, [this, print](uint32_t) { print->OnFilePrintPreview(*this); });
}

void CShellView::InstallIndicatorRules() {
    OnUpdate(ID_INDICATOR_TRACE, [this](CmdUI& ui) {
        CViewState& st = *State();
        int n = 0;
        {
            // The trace count is read under the trace-data lock; the lock is released before the
            // text is built.
            ScopedLock lock(st.TraceDataLock());
            n = st.TraceCount();
        }
        ui.SetText(TraceIndicatorText(st.TrigType() == 0xFF, n, Nav()));
    });
    OnUpdate(ID_INDICATOR_SAMPLE, [this](CmdUI& ui) { ui.SetText(SampleIndicatorText(Nav())); });
    OnUpdate(ID_INDICATOR_POS, [this](CmdUI& ui) {
        // Uses only the horizontal scale factor; the depth pane below uses the vertical one.
        ui.SetText(PosIndicatorText(State()->TrigType(), State()->Units(), Nav(), Document()->GetScaleFactors().x));
    });
    OnUpdate(ID_INDICATOR_DEPTH, [this](CmdUI& ui) {
        CViewState& st = *State();
        ui.SetText(DepthIndicatorText(Nav(), st.TimeZero(), Document()->GetScaleFactors().y, st.TimeScale(),
                                      st.UnitName()));
    });
}

}  // namespace gpr

#include "shell/shell_view.h"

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
    if (!print) return;
    OnCommand(ID_FILE_PRINT, [this, print](uint32_t) { print->OnFilePrint(*this); });
    OnCommand(ID_FILE_PRINT_DIRECT, [this, print](uint32_t) { print->OnFilePrintDirect(*this); });
    OnCommand(ID_FILE_PRINT_PREVIEW, [this, print](uint32_t) { print->OnFilePrintPreview(*this); });
}

}  // namespace gpr

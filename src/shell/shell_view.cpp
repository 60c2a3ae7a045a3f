#include "shell/shell_view.h"

#include "resources/command_ids.h"

namespace gpr {

CShellView::CShellView(CViewState* state, CViewDocument* doc, ShellStateFn shellState, QWidget* parent)
    : CDK_RX5View(state, doc, parent) {
    auto notMeasuring = [shellState](CmdUI& ui) { ui.Enable(!shellState().measuring); };
    OnUpdate(ID_FILE_OPEN, notMeasuring);
    OnUpdate(ID_FILE_PRINT, notMeasuring);
}

}  // namespace gpr

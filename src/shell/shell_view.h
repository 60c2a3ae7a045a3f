#pragma once
// The radargram view as the head of the routing chain: its update rules for New, Open and Print and the
// texts of the four status panes.
#include "display/rx5_view.h"
#include "shell/command_router.h"
#include "shell/shell_rules.h"

namespace gpr {

class CShellView : public CDK_RX5View, public CommandTarget {
public:
    // Open and Print are enabled while no measurement runs, New also needs the unit; printing itself comes
    // with a later part.
    CShellView(CViewState* state, CViewDocument* doc, ShellStateFn shellState, QWidget* parent = nullptr);

private:
    void InstallIndicatorRules();
};

}  // namespace gpr

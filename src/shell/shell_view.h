#pragma once
// The radargram view as the head of the routing chain: its printing, its update rules for New, Open and Print
// and the texts of the four status panes.
#include "display/rx5_view.h"
#include "shell/command_router.h"
#include "shell/shell_rules.h"

namespace gpr {

class PrintCommands;

// Print, Print Direct and Print Preview are the view's; Open, Print and Print Direct are enabled while no
// measurement runs (Print Preview follows the document's rule).
class CShellView : public CDK_RX5View, public CommandTarget {
public:
    CShellView(CViewState* state, CViewDocument* doc, ShellStateFn shellState, PrintCommands* print = nullptr,
               QWidget* parent = nullptr);

private:
    void InstallIndicatorRules();
};

}  // namespace gpr

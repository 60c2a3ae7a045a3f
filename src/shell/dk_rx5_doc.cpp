#include "shell/dk_rx5_doc.h"

#include "platform/paths.h"
#include "resources/command_ids.h"

namespace gpr {

CDK_RX5Doc::CDK_RX5Doc(ShellStateFn state, std::string appDataDir) : m_strAppDataDir(std::move(appDataDir)) {
    InstallDocStateRules(*this, state);
    OnUpdate(ID_VIEW_TRACE_WINDOW, [this](CmdUI& ui) { ui.SetCheck(m_bTraceWindow != 0); });
    OnCommand(ID_VIEW_TRACE_WINDOW, [this](uint32_t) { OnTraceWindow(); });
    OnUpdate(ID_FILTERS_DISABLE_ALL, [this](CmdUI& ui) { ui.SetCheck(!m_bFiltersOn); });
    OnCommand(ID_FILTERS_DISABLE_ALL, [this](uint32_t) { OnDisableAllFilters(); });
    OnCommand(ID_FILE_CLOSE, [this](uint32_t) { OnFileClose(); });
}

bool CDK_RX5Doc::OnNewDocument() {
    m_strFilterListPath = JoinPath(m_strAppDataDir, "def_filter_list");
    return CDocument::OnNewDocument();
}

void CDK_RX5Doc::OnCloseDocument() { CDocument::OnCloseDocument(); }

void CDK_RX5Doc::RefreshViews() { UpdateAllViews(); }

void CDK_RX5Doc::OnTraceWindow() {
    m_bTraceWindow = m_bTraceWindow ? 0 : 1;
    UpdateAllViews();
}

void CDK_RX5Doc::OnDisableAllFilters() {
    m_bFiltersOn = !m_bFiltersOn;
    RefreshViews();
}

// The document is never marked modified, so closing never asks to save.
void CDK_RX5Doc::OnFileClose() { OnCloseDocument(); }

}  // namespace gpr

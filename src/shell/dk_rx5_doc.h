#pragma once
// The document of one measurement, recorded or viewed. The measurement data lives in the application
// state; the document keeps the display switches of its views and routes the document commands.
#include <string>

#include "shell/document.h"
#include "shell/shell_rules.h"

namespace gpr {

class CDK_RX5Doc : public CDocument {
public:
    // appDataDir: the program's application-data folder (the filter list is kept there).
    CDK_RX5Doc(ShellStateFn state, std::string appDataDir);

    bool OnNewDocument() override;
    void OnCloseDocument() override;

    // Updates all views (titles of the child frames follow with the frame titles).
    void RefreshViews();

    void OnTraceWindow();
    void OnDisableAllFilters();
    void OnFileClose();

    int m_bTraceWindow = 0;
    bool m_bFiltersOn = true;
    std::string m_strFilterListPath;

private:
    std::string m_strAppDataDir;
};

}  // namespace gpr

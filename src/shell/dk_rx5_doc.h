#pragma once
#include <functional>
// The document of one measurement, recorded or viewed. The measurement data lives in the application
// state (the radar data store and the parameters); the document keeps the display switches of its views,
// the parameters a viewed file replaced, and decides what happens to the files when it opens and closes.
#include <cstdint>
#include <string>

#include "acquisition/measure_doc.h"
#include "display/filter_list.h"
#include "display/view_document.h"
#include "model/meas_param.h"
#include "resources/string_ids.h"
#include "shell/document.h"
#include "shell/shell_rules.h"

namespace gpr {

class CAppState;

constexpr int kTraceWindowWidth = 150;

// The document: the framework's document, the view's document and the measurement's document core.
class CDK_RX5Doc : public CDocument, public CViewDocument, public CMeasureDoc {
public:
    // Clears the measuring flag and the trace-window width of the state, as a new document starts with
    // neither.
    // filters: the filters library's table the document's list calls (the application's); null: the real one.
    CDK_RX5Doc(CAppState& app, ShellStateFn state, CMeasureApp& measure, const FilterLibrary* filters = nullptr);
    ~CDK_RX5Doc() override;

    bool OnNewDocument() override;
    // Opens a stored measurement (an ".rd3" path) for viewing; false when it is refused, with the
    // parameters it changed put back.
    bool OnOpenDocument(const std::string& path) override;
    // Stops a running measurement before the files close.
    void OnCloseDocument() override;

    Vec2f GetScaleFactors() const override;

    // Updates all views and the titles of their frames.
    void RefreshViews();

    void OnTraceWindow();
    void OnDisableAllFilters();
    void OnFileClose();
    // Filter Manager: runs the filter editor on up to the first 1000 traces of the current channel, then
    // updates the views whether the chain changed or not.
    void EditFilterList();
    void OnFilterManager() { EditFilterList(); }

    // m_bTraceWindow, m_bFiltersOn and m_pFilterList are the view's document fields. The list is owned:
    // made and loaded when the document is set up, saved and dropped by its close. A stored file with more
    // samples than a view column holds gets none.
    std::string m_strFilterListPath;
    CMeasParam m_savedParam;
    // The close's rebuild of the channel navigator (the shell binds it to the main frame's tree).
    std::function<void()> rebuildNavigator;

private:
    // Opening a stored measurement copies its header into the current channel's record, the trigger type
    // and the slot's calibration; all three come back when the document is refused or closed.
    void SaveParams();
    void RestoreParams();
    // A new filter list, loaded from the filter list file; a failed load leaves it empty.
    void CreateFilterList();
    // Saves the list to its file, removes its filters from the last to the first and drops it.
    void DropFilterList();

    CAppState& m_app;
    FilterLibrary m_filterLibrary;
    int m_nSavedSlot = 0;
    int m_nSavedChannel = 0;
    uint8_t m_nSavedTrigType = 0;
    double m_dSavedSysCal[kRampCount] = {};
};

}  // namespace gpr

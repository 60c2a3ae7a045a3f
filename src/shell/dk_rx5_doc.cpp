#include "shell/dk_rx5_doc.h"

#include <cctype>
#include <filesystem>

#include "display/app_view_state.h"
#include "model/app_state.h"
#include "model/trace.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"

namespace gpr {

namespace {

// The current slot and channel as the store uses them.
CRadarChannelFile& CurrentChannel(CAppState& app) {
    return app.m_radarData.Channel(app.m_measParams.CurSlot(), app.m_measParams.CurChannel());
}

void Show(uint32_t id) {
    if (Notifier* n = GetNotifier()) n->ShowId(id, Buttons::Ok, Icon::Warning);
}
}  // namespace

CDK_RX5Doc::CDK_RX5Doc(CAppState& app, ShellStateFn state, CMeasureApp& measure)
    : CMeasureDoc(measure), m_app(app) {
    m_app.m_bMeasuring = false;
    m_app.m_nTraceWndWidth = 0;
    m_bFiltersOn = true;
    InstallDocStateRules(*this, state);
    // Start and Stop follow the application's rules; the document runs them once it exists.
    OnCommand(ID_MEASURE_START, [this](uint32_t) { OnMeasureStart(); });
    OnCommand(ID_MEASURE_STOP, [this](uint32_t) { OnMeasureStop(); });
    OnCommand(ID_MEASURE_TRIGG, [this](uint32_t) { OnMeasureTrigg(); });
    OnUpdate(ID_VIEW_TRACE_WINDOW, [this](CmdUI& ui) { ui.SetCheck(m_bTraceWindow); });
    OnCommand(ID_VIEW_TRACE_WINDOW, [this](uint32_t) { OnTraceWindow(); });
    OnUpdate(ID_FILTERS_DISABLE_ALL, [this](CmdUI& ui) { ui.SetCheck(!m_bFiltersOn); });
    OnCommand(ID_FILTERS_DISABLE_ALL, [this](uint32_t) { OnDisableAllFilters(); });
    OnCommand(ID_FILE_CLOSE, [this](uint32_t) { OnFileClose(); });
}

bool CDK_RX5Doc::OnNewDocument() {
    m_strFilterListPath = JoinPath(m_app.m_strAppDataDir, "def_filter_list");
    return CDocument::OnNewDocument();
}

void CDK_RX5Doc::SaveParams() {
    CMeasParamSet& set = m_app.m_measParams;
    m_nSavedSlot = set.m_nCurSlot;
    m_nSavedChannel = set.m_nCurChannel;
    if (const CMeasParam* p = set.ParamAt(m_nSavedSlot, m_nSavedChannel)) m_savedParam.Copy(*p);
    m_nSavedTrigType = set.m_nTrigType;
    for (int r = 0; r < kRampCount; ++r) m_dSavedSysCal[r] = set.SysCal(m_nSavedSlot, r);
}

void CDK_RX5Doc::RestoreParams() {
    CMeasParamSet& set = m_app.m_measParams;
    if (CMeasParam* p = set.ParamAt(m_nSavedSlot, m_nSavedChannel)) p->Copy(m_savedParam);
    set.m_nTrigType = m_nSavedTrigType;
    for (int r = 0; r < kRampCount; ++r) set.SetSysCal(m_nSavedSlot, r, m_dSavedSysCal[r]);
}

bool CDK_RX5Doc::OnOpenDocument(const std::string& path) {
    namespace fs = std::filesystem;
    if (!CDocument::OnOpenDocument(path)) {
        Show(IDS_FAILED_TO_OPEN_DOC);
        return false;
    }
    std::error_code ec;
    fs::path file = fs::absolute(fs::path(path), ec);
    if (ec) file = fs::path(path);

    SaveParams();
    m_app.m_strCurrentDir = JoinPath(file.parent_path().string(), "");
    CRadarData& data = m_app.m_radarData;
    // A picked ".rd3" keeps its own spelling of the extension ("LINE.RD3" from FAT media); any other pick
    // (the header of a set) names the set by its stem.
    std::string ext = file.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    data.OpenForViewing(ext == ".rd3" ? file.filename().string() : file.stem().string());

    const CRadarChannelFile& cur = CurrentChannel(m_app);
    // The view's columns hold kMaxTraceSamples samples; a longer trace could not be shown.
    if (cur.m_nSamples > kMaxTraceSamples) {
        RestoreParams();
        Show(IDS_TOO_MANY_SAMPLES);
        return false;
    }
    // No usable header or no traces: the store left the channel closed.
    if (!cur.IsOpen()) {
        RestoreParams();
        Show(IDS_FAILED_TO_OPEN_DOC);
        return false;
    }
    m_app.m_bViewOnly = true;
    m_strFilterListPath = JoinPath(m_app.m_strAppDataDir, "def_filter_list");
    return true;
}

Vec2f CDK_RX5Doc::GetScaleFactors() const { return gpr::GetScaleFactors(m_app); }

void CDK_RX5Doc::OnCloseDocument() {
    if (m_app.m_bMeasuring) StopMeasurement();  // rewrites the headers before the files close
    CRadarData& data = m_app.m_radarData;
    CMeasParamSet& set = m_app.m_measParams;
    CurrentChannel(m_app).m_pRing->Allocate();
    data.CloseAll();
    // A viewed file's parameters go back; otherwise the navigator shows the connected unit's channel use.
    if (m_app.m_bViewOnly)
        RestoreParams();
    else if (m_app.pisOn && rebuildNavigator)
        rebuildNavigator();
    m_app.m_bViewOnly = false;
    for (bool& f : m_app.m_bContinueFile) f = false;
    set.SaveLastUsedParams();
    data.ResetTraceRings();
    CDocument::OnCloseDocument();
}

void CDK_RX5Doc::RefreshViews() {
    UpdateAllViews();
    UpdateFrameTitles();
}

void CDK_RX5Doc::OnTraceWindow() {
    m_bTraceWindow = !m_bTraceWindow;
    m_app.m_nTraceWndWidth = m_bTraceWindow ? kTraceWindowWidth : 0;
    UpdateAllViews();
}

void CDK_RX5Doc::OnDisableAllFilters() {
    m_bFiltersOn = !m_bFiltersOn;
    RefreshViews();
}

// The document is never marked modified, so closing never asks to save.
void CDK_RX5Doc::OnFileClose() { OnCloseDocument(); }

}  // namespace gpr

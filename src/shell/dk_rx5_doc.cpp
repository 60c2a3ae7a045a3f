#include "shell/dk_rx5_doc.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <vector>

#include "display/app_view_state.h"
#include "model/app_state.h"
#include "model/trace.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"

namespace gpr {

namespace {

// The filter editor works on at most this many traces from the first.
constexpr int kFilterEditorTraces = 1000;

// The current slot and channel as the store uses them.
CRadarChannelFile& CurrentChannel(CAppState& app) {
    return app.m_radarData.Channel(app.m_measParams.CurSlot(), app.m_measParams.CurChannel());
}

void Show(uint32_t id) {
    if (Notifier* n = GetNotifier()) n->ShowId(id, Buttons::Ok, Icon::Warning);
}
}  // namespace

CDK_RX5Doc::CDK_RX5Doc(CAppState& app, ShellStateFn state, CMeasureApp& measure, const FilterLibrary* filters)
    : CMeasureDoc(measure), m_app(app), m_filterLibrary(filters ? *filters : RealFilterLibrary()) {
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
    OnCommand(ID_VIEW_FILTER_MANAGER, [this](uint32_t) { OnFilterManager(); });
}

// A document always leaves through OnCloseDocument, which drops the list; this covers one that never did.
CDK_RX5Doc::~CDK_RX5Doc() { delete m_pFilterList; }

void CDK_RX5Doc::CreateFilterList() {
    delete m_pFilterList;
    m_pFilterList = new CFilterList(m_filterLibrary);
    m_pFilterList->Load(m_strFilterListPath);
}

void CDK_RX5Doc::DropFilterList() {
    if (!m_pFilterList) return;
    m_pFilterList->Save(m_strFilterListPath);
    for (int i = m_pFilterList->GetSize() - 1; i >= 0; --i) m_pFilterList->RemoveFilter(i);
    delete m_pFilterList;
    m_pFilterList = nullptr;
}

bool CDK_RX5Doc::OnNewDocument() {
    m_strFilterListPath = JoinPath(m_app.m_strAppDataDir, "def_filter_list");
    CreateFilterList();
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
    CreateFilterList();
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
    DropFilterList();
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

void CDK_RX5Doc::EditFilterList() {
    if (!m_pFilterList) return;
    CRadarChannelFile& ch = CurrentChannel(m_app);
    // The header is read before the lock, which the worker waits for.
    MeasureInfo info{};
    m_pFilterList->LoadMeasureInfo(info, ch.m_strRadPath);
    // A display-store trace holds kMaxTraceSamples samples: the copy never takes more per trace, and a header
    // that gives none takes no traces at all.
    std::vector<int16_t> traces;
    int n = 0, s = 0;
    {
        // The store reloads traces from the file while it is read, so the copy is taken under its lock.
        ScopedLock lock(m_app.m_pLockTraceData);
        s = std::min(ch.m_nSamples, kMaxTraceSamples);
        n = s > 0 ? std::clamp(ch.m_nLastTrace, 0, kFilterEditorTraces) : 0;
        traces.assign(static_cast<size_t>(n) * static_cast<size_t>(std::max(s, 0)), 0);
        for (int i = 0; i < n; ++i)
            if (const int16_t* t = ch.m_pRing ? ch.m_pRing->GetTrace(i) : nullptr)
                std::memcpy(traces.data() + static_cast<size_t>(i) * s, t, static_cast<size_t>(s) * sizeof(int16_t));
    }
    // The record always describes the array given, whatever the header said.
    info.samplesPerTrace = std::max(s, 0);
    info.traceCount = n;
    // No lock is held while the editor runs: its event loop can re-enter anything.
    m_pFilterList->Edit(nullptr, traces.data(), info);
    RefreshViews();
}

// The document is never marked modified, so closing never asks to save.
void CDK_RX5Doc::OnFileClose() { OnCloseDocument(); }

}  // namespace gpr

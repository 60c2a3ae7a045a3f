#include "shell/dk_rx5_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <cstdio>

#include "dialogs/dialog_requests.h"
#include "dialogs/gps_dlg.h"
#include "dialogs/new_wheel.h"
#include "dialogs/palette_dlg.h"
#include "dialogs/param_dlg.h"
#include "dialogs/ant_test_dlg.h"
#include "dialogs/noise_test_dlg.h"
#include "dialogs/unit_dlg.h"
#include "dialogs/wheel_dlg.h"
#include "dialogs/wheel_list_model.h"
#include "display/channel_tree.h"
#include "dialogs/mark_dlg.h"
#include "display/rx5_view.h"
#include "display/trace_info_bar.h"
#include "model/app_state.h"
#include "model/logger.h"
#include "model/recording_marker.h"
#include "model/text_helpers.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "positioning/gps_app.h"
#include "resources/command_ids.h"
#include "resources/string_table.h"
#include "shell/child_title.h"
#include "shell/dk_rx5_doc.h"
#include "shell/main_frame.h"
#include "shell/page_preview.h"
#include "shell/registry_settings.h"
#include "shell/remote/remote_message.h"
#include "shell/shell_view.h"
#include "shell/workload.h"

namespace gpr {

namespace {
constexpr const char* kProgram = "Drovanik";

// The current slot and channel's sampling frequency, the ground velocity and the display unit.
TraceInfoScale CurrentTraceInfoScale(CAppState& app) {
    TraceInfoScale s;
    const CMeasParamSet& mp = app.m_measParams;
    if (mp.m_nCurSlot >= 0 && mp.m_nCurSlot < CRadarData::kSlots && mp.m_nCurChannel >= 0 &&
        mp.m_nCurChannel < CRadarData::kChannels)
        s.frequency = app.m_radarData.Channel(mp.m_nCurSlot, mp.m_nCurChannel).m_fFrequency;
    s.velocity = app.m_fVelocity;
    s.unitFactor = mp.UnitFactor();
    return s;
}

// The parent of a modal dialog or box: the dialog on top (the wheel list runs the calibration, a field's
// check shows its box), else the frame. A box parented to the frame while a dialog is up would raise the
// frame over that dialog under a window manager.
QWidget* DialogParent(QWidget* frame) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? modal : frame;
}
}  // namespace

CDK_RX5App::CDK_RX5App() : CDK_RX5App(Setup{}) {}

namespace {
// The settings files wait for InitInstance, where their messages can reach the operator.
std::unique_ptr<CAppState> MakeState(const CDK_RX5App::Setup& s) {
    CAppState::Setup setup;
    setup.appDataFolder = s.appDataFolder.empty() && s.logBaseFolder.empty() ? AppDataFolder() : s.appDataFolder;
    setup.logBaseFolder = s.logBaseFolder;
    setup.deferSettingsFiles = true;
    return std::make_unique<CAppState>(setup);
}
}  // namespace

CDK_RX5App::CDK_RX5App(Setup setup)
    : m_setup(std::move(setup)),
      m_state(MakeState(m_setup)),
      m_linkSettings(*m_state),
      m_unitInfo(*m_state),
      m_driver(m_setup.transport ? std::make_unique<CDriver>(*m_setup.transport, m_linkSettings)
                                 : std::make_unique<CDriver>(m_linkSettings)),
      m_dialogs(m_setup.dialogs ? m_setup.dialogs : &m_ownDialogs),
      m_notifier([this]() -> QWidget* { return DialogParent(m_pMainWnd); }),
      m_viewState(*m_state),
      m_router([this] {
          CDocManager* dm = m_docManager.get();
          CChildFrame* child = dm ? dm->GetActiveFrame() : nullptr;
          return std::vector<CommandTarget*>{dm ? dm->GetActiveView() : nullptr,
                                             dm ? dm->GetActiveDocument() : nullptr, child,
                                             m_pMainWnd ? &m_pMainWnd->Target() : nullptr, &m_target};
      }) {
    SetTheApp(m_state.get());
    BindDriver(*m_state, *m_driver);
    if (!m_setup.appDataFolder.empty()) m_state->m_display.m_strPath = JoinPath(m_setup.appDataFolder, "palette");
    m_profile = std::make_unique<IniProfileStore>(m_setup.profilePath.empty() ? IniProfileStore::DefaultPath(kProgram)
                                                                             : m_setup.profilePath);
    m_gps = std::make_unique<CGPSPort>();
    m_gps->SetLinks(MakeGpsPortLinks(*m_state, &m_post, &m_notifier));
    SetupSaver::Sources sources;
    sources.files = [this] {
        std::vector<SettingsFileText> files = m_state->m_measParams.FileTexts();
        files.push_back({m_state->m_display.m_strPath, m_state->m_display.PaletteText()});
        return files;
    };
    sources.profile = [this](ProfileStore& p) {
        SaveAppSettings(p, *m_state, *m_gps);
        m_recent.Save(p);
    };
    m_saver = std::make_unique<SetupSaver>(
        *m_profile, std::move(sources),
        [this](const std::string& path, const std::string& reason) { ReportFailedSave(path, reason); },
        m_setup.saverIo, m_setup.saverTiming);
    // What a command, a dialog or the recent-file list changed is saved from one place.
    m_router.afterDispatch = [this](uint32_t) { m_saver->Changed(); };
    m_dialogs->afterRun = [this] { m_saver->Changed(); };
    m_recent.onChange = [this] { m_saver->Changed(); };
    m_state->m_gpsPort = m_gps.get();
    // The record built the store's context; the unit query and the GPS files are the shell's to add.
    RadarDataContext ctx = m_state->m_radarData.Context();
    ctx.unit = &m_unitInfo;
    AttachGpsFiles(ctx, *m_gps, std::make_shared<const GpsFileLinks>(MakeGpsFileLinks(*m_state, m_profile.get())));
    m_state->m_radarData.Attach(std::move(ctx));
    m_measure = std::make_unique<CMeasureApp>(*m_state, *this, m_post, m_notifier);
    m_measure->m_timings = m_setup.timings;
    // Outside the marker set's life every key counts as active.
    m_measure->m_isMarkerKeyActive = [this](int key) {
        const CMarkerSet* set = m_state->m_pMarkerSet;
        return !set || set->IsActive(key);
    };
    m_pacer = std::make_unique<NewTracePacer>(m_state->m_dwLastRedraw);
    m_listSerialDevices = [] { return ListSerialDevices(); };
    m_print = std::make_unique<PrintCommands>([this]() -> QWidget* { return m_pMainWnd; }, [this](const char* text) {
        m_state->m_log.Write("CDK_RX5View::OnPrint", LOG_ERR, "%s", text);
    });
    RouteSeamsThroughRunner();
    m_trailing.setSingleShot(true);
    connect(&m_trailing, &QTimer::timeout, this, [this] { OnTrailingRefresh(); });
    m_runRemoteCommand = [this](uint32_t id) { m_router.Dispatch(id); };
}

bool CDK_RX5App::DriverUnitInfo::IsSlottedUnit() { return m_app.gpr ? m_app.gpr->IsSlottedUnit() : true; }

CDK_RX5App::~CDK_RX5App() {
    // No thread may outlive what it uses: the set-up saver's and the poll thread first (it calls the
    // driver), then the driver, whose destructor stops the link and joins its receive thread, and the
    // state record last.
    m_saver->Finish(kExitSaveBound);
    if (m_dialogs->afterRun) m_dialogs->afterRun = nullptr;
    m_router.afterDispatch = nullptr;
    m_recent.onChange = nullptr;
    m_poll.reset();
    DeleteMarkerSet();
    // The socket's handler calls into the frame, which goes below.
    CloseRemoteControl();
    if (GetUiPost() == &m_post) SetUiPost(nullptr);
    if (GetNotifier() == &m_notifier) SetNotifier(nullptr);
    m_post.Close();
    // Documents still open (no frame close ran) join their workers as they go.
    m_docManager.reset();
    delete m_pMainWnd;
    m_pMainWnd = nullptr;
    m_state->m_radarData.CloseAll();
    if (m_state->gpr == m_driver.get()) m_state->gpr = nullptr;
    m_state->m_radarData.m_ctx.unit = nullptr;
    m_driver.reset();
    // The reader is joined before the port closes.
    m_gps.reset();
    m_state->m_gpsPort = nullptr;
    // Nothing posts a box any more: what stands or was never shown goes to the log while it exists.
    m_notifier.ReportUnread();
    m_measure.reset();
    if (TheAppOrNull() == m_state.get()) SetTheApp(nullptr);
    m_state.reset();
}

ShellState CDK_RX5App::State() const {
    ShellState s;
    s.documentOpen = m_docManager && m_docManager->GetActiveDocument();
    s.connected = m_state->pisOn;
    s.measuring = m_state->m_bMeasuring;
    s.unitCheck = m_state->m_bEnableCuCheck;
    s.keyMode = IsKeyTrigger(m_state->m_measParams.m_nTrigType);
    s.navigatorVisible = m_state->m_bNavigatorVisible;
    s.traceInfoVisible = m_state->m_bTraceInfoVisible;
    s.sensorWindowShown = m_pMainWnd && m_pMainWnd->EmWndShown();
    return s;
}

CDK_RX5Doc* CDK_RX5App::ActiveDoc() const {
    return m_docManager ? static_cast<CDK_RX5Doc*>(m_docManager->GetActiveDocument()) : nullptr;
}

void CDK_RX5App::Log(const char* text) { m_state->m_log.Write("CDK_RX5App::InitInstance()", LOG_INF, "%s", text); }

void CDK_RX5App::LoadSettings() {
    if (m_setup.loadSettings) {
        m_setup.loadSettings(*m_state);
        return;
    }
    LoadSettingsSection(*m_profile, *m_state);
    LoadGpsSettings();
}

void CDK_RX5App::LoadGpsSettings() { gpr::LoadGpsSettings(*m_profile, *m_gps); }

void CDK_RX5App::LoadEmptyProfileSettings(CAppState& s) { LoadSettingsSection(ProfileStore(), s); }

void CDK_RX5App::ReportFailedSave(const std::string& path, const std::string& reason) {
    // Told once per run of failures: what changed stays in memory and is saved again with the next change.
    const std::string text = "Saving the settings to " + path + " failed (" + reason + "); the old file is kept";
    m_state->m_log.Write("CDK_RX5App::ReportFailedSave()", LOG_ERR, "%s", text.c_str());
    std::fprintf(stderr, "drovanik: %s\n", text.c_str());
    m_notifier.PostText(text, {}, Icon::Warning);
}

void CDK_RX5App::OnConnect() { m_state->m_bEnableCuCheck = !m_state->m_bEnableCuCheck; }

bool CDK_RX5App::InitInstance() {
    m_bStarting = true;
    Log("Enter method");
    m_state->ClearForStartUp();
    Log("SetRegistryKey");
    InstallUiChannels();
    LoadSettingsAndProfile();
    Log("Register doc templates");
    CMainFrame* frame = CreateMainFrame();
    if (!frame) {
        EndStartUp();
        return false;
    }
    InstallDocTemplate(*frame);
    OpenRemoteControl(*frame);
    PrepareAppDataFolder();
    Log("Init radar data structure");
    m_state->m_radarData.ResetHeaders();
    ConnectToUnit();
    ShowMainFrame(*frame);
    RepairInterruptedRecording();
    CreateMarkerSet();
    StartDevicePoll();
    Log("Leaving method");
    EndStartUp();
    // A signal during start-up: the loop closes the frame as soon as it runs, the one way down.
    if (m_bCloseRequested) QTimer::singleShot(0, frame, [frame] { frame->close(); });
    return true;
}

void CDK_RX5App::InstallUiChannels() {
    SetUiPost(&m_post);
    SetNotifier(&m_notifier);
    m_notifier.SetDialogs(m_dialogs);
    m_notifier.SetQuietReport([this](const Notice& n) { ReportQuietBox(n); });
    // What the operator was told, and when, whatever the debug switch: a notice may stand unread for long.
    m_notifier.SetShownReport([this](const Notice& n) {
        const std::string text = n.text.empty() ? LoadStringText(n.stringId) : n.text;
        m_state->m_log.WriteAlways("CDK_RX5App::ShowNotice()", LOG_INF, "%s", text.c_str());
    });
    // A notice about the measurement names it: it may stand over the next one.
    m_notifier.SetCaptionFor([this](const Notice& n) {
        const CMeasParamSet& p = m_state->m_measParams;
        if (!NoticeAboutMeasurement(n.stringId) || p.m_nCurSlot < 0 || p.m_nCurSlot >= CRadarData::kSlots ||
            p.m_nCurChannel < 0 || p.m_nCurChannel >= CRadarData::kChannels)
            return std::string();
        return MeasurementNoticeTitle(LoadStringText(IDS_APP_TITLE),
                                      m_state->m_radarData.Channel(p.m_nCurSlot, p.m_nCurChannel).m_strRd3Path);
    });
    RegisterMessages();
    RegisterCommands();
}

void CDK_RX5App::LoadSettingsAndProfile() {
    // The four settings files, now that their IDS_LOAD_..._FAIL messages reach the operator.
    m_state->m_measParams.LoadFiles();
    // The profile and its recent-file list of four entries.
    m_profile->Load();
    m_recent.Load(*m_profile);
    LoadSettings();
    m_state->m_display.LoadPalette();
    // From here on the saver writes what changes, and only that: the exit no longer writes the files whole.
    m_state->m_measParams.TakeOverSaving();
    m_saver->Start();
}

CMainFrame* CDK_RX5App::CreateMainFrame() {
    Log("Create main MDI Frame window");
    CMainFrame::Links links;
    links.app = m_state.get();
    links.profile = m_profile.get();
    links.activeView = [this]() -> const CDK_RX5View* {
        // The template makes every view a CShellView.
        CommandTarget* view = m_docManager ? m_docManager->GetActiveView() : nullptr;
        return view ? static_cast<CShellView*>(view) : nullptr;
    };
    links.adapterAway = [this] { return m_driver ? m_driver->link().AdapterAway() : std::string(); };
    links.markerKey = [this](int key) { m_measure->QueueMarkerKey(key); };
    auto* frame = new CMainFrame(m_router, [this] { return State(); }, std::move(links));
    if (!frame->OnCreate(m_setup.frameResource ? m_setup.frameResource : IDR_MAINFRAME, m_setup.splashMs)) {
        delete frame;
        return nullptr;
    }
    m_pMainWnd = frame;
    frame->Ui()->SetRecentFilesSource([this] { return m_recent.Entries(); });
    frame->onClose = [this] { OnMainFrameClose(); };
    frame->selectChannel = [this](intptr_t code) { return OnSelectChannel(code); };
    frame->toggleGpsPort = [this] {
        m_gps->m_bLogWanted = !m_gps->IsOpen();
        m_gps->Enable(m_gps->m_bLogWanted);
    };
    frame->gpsSetup = [this] { OnGpsSetup(); };
    frame->editWheelList = [this] { OnEditWheelList(); };
    frame->newWheelCalibration = [this] { OnNewWheelCalibration(); };
    // Through the member, so that tests which replace the editor reach the navigator's item too.
    if (CChannelTree* tree = frame->ChannelTree()) {
        tree->SetSettingsEditor([this](QWidget* parent) { return EditMeasureSettings(parent); });
        tree->runMenu = [this, show = tree->runMenu](const std::vector<NavigatorMenuItem>& items, const QPoint& global) {
            // Items are commands from 1 on; 0 is none, also for a menu the runner refused.
            return Dialogs()
                .Run({DialogId::NavigatorMenu, nullptr, &items,
                      [&](QWidget*) { return DialogResult{show(items, global), {}}; }})
                .code;
        };
    }
    frame->editAntennaList = [this] { OnEditAntennaList(m_pMainWnd); };
    frame->measurementInfo = [this] { OnMeasurementInfo(m_pMainWnd); };
    frame->markersSetup = [this] { OnMarkersSetup(); };
    frame->toggleTraceInfo = [this] { m_state->m_bTraceInfoVisible = !m_state->m_bTraceInfoVisible; };
    frame->setupChanged = [this] { m_saver->Changed(); };
    frame->activeView = [this]() -> CDK_RX5View* {
        // The one template's views are all CShellViews.
        CommandTarget* view = m_docManager ? m_docManager->GetActiveView() : nullptr;
        return view ? static_cast<CShellView*>(view) : nullptr;
    };
    frame->TraceInfo()->scale = [this] { return CurrentTraceInfoScale(*m_state); };
    // The bar is always shown; a gain change redraws the views only while a document is open.
    frame->AddWorkloadBar(new CWorkload(*m_state, [this] {
        m_saver->Changed();
        if (CDK_RX5Doc* doc = ActiveDoc()) doc->RefreshViews();
    }));
    return frame;
}

void CDK_RX5App::InstallDocTemplate(CMainFrame& frame) {
    CDocTemplate tmpl;
    tmpl.resourceId = IDR_DOCTYPE;
    tmpl.createDocument = [this]() -> CDocument* {
        auto* doc = new CDK_RX5Doc(*m_state, [this] { return State(); }, *m_measure, &m_filterLibrary);
        doc->rebuildNavigator = [this] { RebuildNavigator(); };
        return doc;
    };
    tmpl.createView = [this](CDocument* doc) -> QWidget* {
        auto* view = new CShellView(&m_viewState, static_cast<CDK_RX5Doc*>(doc), [this] { return State(); },
                                    m_print.get());
        view->SetAfterPaint([this](CDK_RX5View& painted) {
            if (m_pMainWnd)
                m_pMainWnd->OnViewPainted(painted);
        });
        // The context menu's items are commands; their rules and handlers are the router's.
        view->isCommandEnabled = [this](uint32_t id) { return m_router.Query(id).Enabled(); };
        view->dispatchCommand = [this](uint32_t id) { m_router.Dispatch(id); };
        view->runMenu = [this, show = view->runMenu](QMenu& menu, QPoint global) {
            // The runner counts items from 1 (0: none chosen, or refused); the view from 0.
            return Dialogs()
                       .Run({DialogId::ViewMenu, nullptr, &menu,
                             [&](QWidget*) { return DialogResult{show(menu, global) + 1, {}}; }})
                       .code -
                   1;
        };
        return view;
    };
    tmpl.initialUpdate = [](QWidget* view) {
        if (auto* v = dynamic_cast<CDK_RX5View*>(view)) v->OnInitialUpdate();
    };
    tmpl.canCloseFrame = [this] { return !m_state->m_bMeasuring; };
    tmpl.createFrame = [this, canClose = tmpl.canCloseFrame](CDocument* doc) {
        auto* child = new CChildFrame(doc, canClose, AskSlottedUnit());
        child->titleFor = [this](const CChildFrame& f) { return ChildFrameTitle(*m_state, f.m_bSlottedUnit); };
        return child;
    };
    m_docManager = std::make_unique<CDocManager>(frame.MdiArea(), std::move(tmpl));
    m_docManager->onActiveDocument = [](CDocument* d) { SetActiveDocument(static_cast<CDK_RX5Doc*>(d)); };
    m_docManager->onDocumentsChanged = [this] {
        if (m_pMainWnd)
            m_pMainWnd->Ui()->SetMenu(m_docManager->DocumentCount() ? IDR_DOCTYPE : IDR_MAINFRAME);
    };
}

bool CDK_RX5App::AskSlottedUnit() {
    if (!m_state->pisOn || !m_state->gpr) return false;
    ScopedLock driver(m_state->m_pLockDriver);
    return m_state->gpr->IsSlottedUnit();
}

void CDK_RX5App::PrepareAppDataFolder() {
    Log("Set SHGetSpecialFolderPath");
    m_state->m_strAppDataDir = m_setup.appDataFolder.empty() ? AppDataFolder() : m_setup.appDataFolder;
    CreateFolders(m_state->m_strAppDataDir);
}

void CDK_RX5App::ConnectToUnit() {
    Log("CallDevice(0)");
    m_state->pisOn = false;
    {
        ScopedLock start(m_state->m_pLockStart);
        CallDevice(*m_state);
    }
    if (!m_state->pisOn) return;
    Log("pisOn=true, SetKillSwitch");
    {
        ScopedLock driver(m_state->m_pLockDriver);
        m_driver->SetKillSwitch(m_state->m_measParams.m_nCountry & 0xFF);
    }
    Log("pisOn=true, CheckModules");
    CheckModules(*m_state);
    Log("pisOn=true, ReadSyscal");
    ReadSyscal(*m_state);
}

void CDK_RX5App::ShowMainFrame(CMainFrame& frame) {
    Log("pMainFrame->ShowWindow(SW_SHOWMAXIMIZED)");
    if (m_setup.showWindow) frame.showMaximized();
    // Over the main window, also where no window manager keeps it on top.
    if (frame.Splash().isVisible()) frame.Splash().raise();
    m_state->m_dwLastRedraw = 0;
}

void CDK_RX5App::RepairInterruptedRecording() {
    // The headers' last resort when no descriptor is left, taken while there are plenty.
    KeepDescriptorInReserve();
    // Only records whose program copy is gone: a copy that records now keeps its own.
    std::vector<recording_marker::RepairResult> results = recording_marker::RepairInterrupted(m_state->m_strAppDataDir);
    if (results.empty()) return;
    std::string text;
    uint32_t id = IDS_RECORDING_REPAIRED;
    bool kept = false;
    for (const recording_marker::RepairResult& r : results) {
        const std::string line = CFormat("Recording %s was interrupted: %d of %d headers count their data files "
                                         "(%d repaired), %zu could not be%s",
                                         r.set.c_str(), r.repaired + r.agreed, r.headers, r.repaired,
                                         r.problems.size(), r.kept ? "; the record is kept for a later start" : "");
        m_state->m_log.Write("CDK_RX5App::InitInstance()", LOG_WRN, "%s", line.c_str());
        std::fprintf(stderr, "drovanik: %s\n", line.c_str());
        for (const recording_marker::HeaderProblem& p : r.problems)
            m_state->m_log.Write("CDK_RX5App::InitInstance()", LOG_WRN, "%s: %s", p.file.c_str(), p.reason.c_str());
        if (!r.problems.empty()) id = IDS_RECORDING_NOT_REPAIRED;
        kept = kept || r.kept;
        text += (text.empty() ? "" : "\n\n") + recording_marker::Describe(r);
    }
    // One box for the start, whatever number of sets it found. It waits for its answer: a record goes only
    // once the operator read what it says, so a kill before that leaves it for the next start to tell again.
    bool letGo = false;
    if (kept) {
        // Whether a set that is not there is tried again at later starts: "No", the safe answer, keeps it.
        text += "\n\n" + LoadStringText(IDS_RECORDING_LET_GO);
        letGo = m_notifier.AskIdText(id, text, Buttons::YesNo, Icon::Warning, Answer::No) == Answer::Yes;
    } else {
        m_notifier.SetStandingAllowed(false);
        m_notifier.ShowIdText(id, text, Buttons::Ok, Icon::Warning);
        m_notifier.SetStandingAllowed(true);
    }
    // Not read (a signal ended the box, or came before it): every record stays, to be told again.
    if (m_notifier.Quiet() || (m_dialogs && m_dialogs->Cancelled())) return;
    if (letGo) m_state->m_log.Write("CDK_RX5App::InitInstance()", LOG_WRN, "The operator gave up the kept records");
    for (recording_marker::RepairResult& r : results) recording_marker::Finish(r, letGo);
}

void CDK_RX5App::CreateMarkerSet() {
    m_markerSet = std::make_unique<CMarkerSet>();
    m_markerSet->Load(*m_profile);
    m_state->m_pMarkerSet = m_markerSet.get();
}

void CDK_RX5App::DeleteMarkerSet() {
    m_state->m_pMarkerSet = nullptr;
    m_markerSet.reset();
}

void CDK_RX5App::StartDevicePoll() {
    Log("Starting device check thread");
    m_poll = std::make_unique<DevicePollThread>(*m_state, m_setup.pollIntervalMs);
    m_poll->Start();
}

void CDK_RX5App::EndStartUp() {
    m_bStarting = false;
    // The way down shows its messages (a failed save at exit) again, unless a signal began it.
    m_notifier.SetQuiet(m_bCloseRequested);
}

int CDK_RX5App::ExitInstance() {
    // The poll thread is woken from its pause and joined before anything it uses changes.
    if (m_poll) m_poll->Stop();
    // Not saved here: only the marker dialog's OK writes the set.
    DeleteMarkerSet();
    // The unit gets the stop command whether or not it measures or answers; the result is not looked at.
    {
        ScopedLock driver(m_state->m_pLockDriver);
        m_driver->StopMeasurement();
    }
    // What is still owed reaches the disk: one wait, bounded, after the unit's stop.
    m_saver->Finish(kExitSaveBound);
    m_trailing.stop();
    return 0;
}

void CDK_RX5App::RegisterCommands() {
    InstallAppRules(m_target, [this] { return State(); });
    m_target.OnCommand(ID_APP_ABOUT, [this](uint32_t) { OnAppAbout(); });
    m_target.OnCommand(ID_MEASURE_CONNECT, [this](uint32_t) { OnConnect(); });
    m_target.OnCommand(ID_FILE_OPEN, [this](uint32_t) { OnFileOpen(); });
    m_target.OnCommand(ID_TOOLS_NOISE_TEST, [this](uint32_t) { OnNoiseTest(); });
    m_target.OnCommand(ID_FILE_PRINT_SETUP, [this](uint32_t) { m_print->OnFilePrintSetup(); });
    m_target.OnCommand(ID_MEASURE_SETTINGS, [this](uint32_t) { OnMeasurementSettings(); });
    m_target.OnCommand(ID_TOOLS_HARDWARE_SETUP, [this](uint32_t) { OnHardwareSetup(); });
    m_target.OnCommand(ID_MEASURE_TAG_INTERVAL, [this](uint32_t) { OnTagInterval(); });
    // Start without a document makes one and starts it; Start New closes the active one first.
    m_target.OnCommand(ID_MEASURE_START, [this](uint32_t) { m_measure->OnMeasureStart(); });
    m_target.OnCommand(ID_MEASURE_START_NEW, [this](uint32_t) { m_measure->OnMeasureStartNew(); });
    // Without a document an entry is enabled while it exists (a document's own rule comes first).
    m_target.OnUpdateRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE4,
                           [this](CmdUI& ui) { ui.Enable(ui.Id() - ID_FILE_MRU_FILE1 < m_recent.Size()); });
    m_target.OnCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE4, [this](uint32_t id) { OnOpenRecentFile(id); });
    // The two Tomo commands do nothing (their items are never shown; F4 still reaches this).
    m_target.OnCommand(ID_MEASURE_TOMO_DIRECTION, [](uint32_t) {});
    m_target.OnCommand(ID_MEASURE_TOMO_SETUP, [](uint32_t) {});
    m_target.OnCommand(ID_VIEW_PALETTE_MANAGER, [this](uint32_t) { OnPaletteManager(); });
    m_target.OnCommand(ID_TOOLS_SCALES_SETTINGS, [this](uint32_t) { OnScalesSettings(); });
}

void CDK_RX5App::OnPaletteManager() {
    CPaletteDlg dlg(m_state->m_display, m_pMainWnd);
    dlg.RouteChoosers(Dialogs());
    if (!Dialogs().Run(OwnStateRequest(DialogId::Palette, dlg)).Accepted()) return;
    m_state->m_display.CopyPalette(dlg.m_work);
    if (CDK_RX5Doc* doc = ActiveDoc()) doc->RefreshViews();
}

void CDK_RX5App::OnScalesSettings() {
    CUnitDlg dlg(*m_state, m_pMainWnd);
    if (!Dialogs().Run(OwnStateRequest(DialogId::Units, dlg)).Accepted()) return;
    // The bar shows the position in the new unit.
    RefreshWorkload();
    if (CDK_RX5Doc* doc = ActiveDoc()) doc->RefreshViews();
}

void CDK_RX5App::RebuildNavigator() {
    if (m_pMainWnd && m_pMainWnd->ChannelTree()) m_pMainWnd->ChannelTree()->Rebuild();
}

void CDK_RX5App::RegisterMessages() {
    m_post.SetHandler(WM_NEWTRACE, [this](uintptr_t, intptr_t) { OnNewTrace(); });
    m_post.SetHandler(WM_REDRAW_VIEW, [this](uintptr_t, intptr_t) { OnRedrawView(); });
    m_post.SetHandler(WM_ACQ_ERROR, [this](uintptr_t, intptr_t) { m_measure->ProcessNewTraces(); });
    for (uint32_t key = 1; key <= 9; ++key)
        m_post.SetHandler(WM_MARKER_KEY + key - 1,
                          [this, key](uintptr_t, intptr_t) { m_measure->OnMarkerKeyMsg(static_cast<int>(key)); });
    m_post.SetHandler(WM_POSITION, [this](uintptr_t, intptr_t) { OnPosition(); });
    m_post.SetHandler(WM_GPS_FIX, [this](uintptr_t, intptr_t) { OnGpsFix(*m_state, [this] { RefreshWorkload(); }); });
}

intptr_t CDK_RX5App::OnSelectChannel(intptr_t code) {
    CDK_RX5Doc* doc = ActiveDoc();
    int slot = 0, channel = 0;
    if (!doc || !SplitChannelCode(code, slot, channel)) return 0;
    CMeasParamSet& p = m_state->m_measParams;
    if (!p.m_param[slot][channel].m_bEnabled) return 0;
    p.m_nCurChannel = static_cast<int16_t>(channel);
    p.m_nCurSlot = static_cast<int16_t>(slot);
    doc->RefreshViews();
    if (m_pMainWnd) m_pMainWnd->repaint();
    return 1;
}

void CDK_RX5App::OnMainFrameClose() {
    // No command may arrive during the shut-down.
    CloseRemoteControl();
    // The loop ends here: the exit's boxes run modally again, and what still stands is logged.
    m_notifier.SetStandingAllowed(false);
    m_notifier.ReportUnread();
    // Keys pressed before the close still mark the files it closes.
    const bool measuring = m_measure && m_state->m_bMeasuring;
    if (measuring) m_measure->SetQueuedMarkerKeys();
    m_state->m_bMeasuring = false;
    m_gps->Shutdown();
    // The sensor window's place goes with the set-up's last save, not entry by entry after it, each waiting
    // for a profile lock another program may hold.
    if (CEM_Wnd* em = m_pMainWnd ? m_pMainWnd->EmWnd() : nullptr) em->SavePlace();
    // No stop sequence here (the unit's stop command comes once, at exit): the worker ends on its own and
    // the headers get the final counts before the documents close their files.
    if (CDK_RX5Doc* doc = ActiveDoc()) doc->FinishRecording();
    if (m_docManager) m_docManager->CloseAllDocuments();
    // The counts are final once the worker is joined; told with the files closed (after a signal, the
    // notifier is quiet: the log and stderr only).
    if (measuring) m_measure->ReportLostTraces();
    QCoreApplication::quit();
}

void CDK_RX5App::BeginWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void CDK_RX5App::EndWaitCursor() { QApplication::restoreOverrideCursor(); }

void CDK_RX5App::RefreshViews(int) {
    if (CDK_RX5Doc* doc = ActiveDoc()) doc->RefreshViews();
}

// Qt has no tone of a given pitch and length; the system bell stands for it.
void CDK_RX5App::Beep(int, int) { QApplication::beep(); }

void CDK_RX5App::FileNew() {
    if (m_docManager) m_docManager->OnFileNew();
}

void CDK_RX5App::CloseDocument(CMeasureDoc* doc) {
    // The measurement closes only the active document (the only one there is).
    CDK_RX5Doc* active = ActiveDoc();
    if (active && static_cast<CMeasureDoc*>(active) == doc) active->OnCloseDocument();
}

CMeasureDoc* CDK_RX5App::ActiveDocument() { return ActiveDoc(); }

void CDK_RX5App::OnNewTrace() {
    // The next stored trace may post again: a post that arrives after this keeps the views following.
    m_measure->OnNewTraceHandled();
    const uint32_t now = GetTickCount();
    if (m_pacer->OnPost(now)) {
        m_trailing.stop();
        if (CDK_RX5Doc* doc = ActiveDoc()) {
            doc->RefreshViews();
            if (m_pMainWnd) m_pMainWnd->SendRemoteReply("GPR_DATA_OK", "");
        }
        return;
    }
    if (!m_trailing.isActive()) m_trailing.start(static_cast<int>(m_pacer->TrailingDelay(now)));
}

void CDK_RX5App::OnTrailingRefresh() {
    if (!m_pacer->Pending()) return;
    OnNewTrace();
}

namespace {
// Why a copy runs without remote control, short enough for a status-bar pane.
const char* BriefRemoteOff(RemoteSocketServer::OpenResult r) {
    switch (r) {
        case RemoteSocketServer::OpenResult::InUse: return "another copy is running";
        case RemoteSocketServer::OpenResult::UnsafeFolder: return "unsafe socket folder";
        case RemoteSocketServer::OpenResult::PathTooLong: return "socket path too long";
        case RemoteSocketServer::OpenResult::Ok:
        case RemoteSocketServer::OpenResult::Failed: break;
    }
    return "no socket";
}
}  // namespace

void CDK_RX5App::OpenRemoteControl(CMainFrame& frame) {
    m_remote = std::make_unique<RemoteControl>(
        [this, &frame](RemoteControl::ConnectionId id, const uint8_t* data, size_t size) {
            frame.OnCopyData(id, data, size);
            // The client that gets the replies keeps its connection whatever else connects.
            if (m_remote) m_remote->Keep(frame.RemoteClient());
        },
        [this](const std::string& text) { LogRemote(text, false); });
    const std::string path = m_setup.remoteSocketPath.empty() ? remote::DefaultSocketPath() : m_setup.remoteSocketPath;
    const auto result = m_remote->Open(path);
    if (result != RemoteSocketServer::OpenResult::Ok) {
        m_remote.reset();
        LogRemote("remote control is off: " + std::string(RemoteSocketServer::Describe(result)) + " (" + path + ")",
                  true);
        // The operator of a second copy sees it too, not only the log and stderr.
        frame.ShowRemoteControlOff(std::string("No remote control: ") + BriefRemoteOff(result),
                                   std::string(RemoteSocketServer::Describe(result)) + " (" + path + ")");
        return;
    }
    LogRemote("remote control listens on " + path, false);
    frame.remoteSend = [this](RemoteControl::ConnectionId id, const uint8_t* data, size_t size) {
        return m_remote && m_remote->Send(id, data, size);
    };
    RemoteQueue::Links links;
    // Never inside a dialog's, box's or menu's loop: the dialog owns the state it edits until it closes (a
    // start behind a settings dialog would record with parameters its OK then rewrites), and a close would
    // free what its caller still uses.
    links.runCommand = [this](uint32_t id) {
        if (m_runRemoteCommand) m_runRemoteCommand(id);
    };
    links.field = [this](RemoteQueue::Kind kind) -> std::string& {
        return kind == RemoteQueue::Kind::DataFolder ? m_state->m_strCurrentDir : m_state->m_strDefaultFileName;
    };
    links.inLoop = [this] { return Dialogs().InLoop(); };
    links.afterLoops = [this](std::function<void()> fn) { Dialogs().AfterLoops(std::move(fn)); };
    // A dropped command is a loss: told whatever the debug switch.
    links.log = [this](const std::string& text) { LogRemote(text, true); };
    m_remoteQueue = std::make_unique<RemoteQueue>(std::move(links));
    // On disk once a burst of values is set: a crash keeps them.
    m_remoteQueue->onSetUpChanged = [this] { m_saver->Changed(); };
    // After the close began nothing is taken.
    frame.postRemoteCommand = [this](uint32_t id) { return m_remoteQueue && m_remoteQueue->PushCommand(id); };
    frame.remoteSetPath = [this](const std::string& arg) -> std::optional<std::string> {
        if (!m_remoteQueue) return std::nullopt;
        return m_remoteQueue->PushValue(RemoteQueue::Kind::DataFolder, arg, &ApplyRemoteDataFolder);
    };
    frame.remoteSetFile = [this](const std::string& arg) -> std::optional<std::string> {
        if (!m_remoteQueue) return std::nullopt;
        return m_remoteQueue->PushValue(RemoteQueue::Kind::BaseName, arg, &ApplyRemoteBaseName);
    };
}

void CDK_RX5App::CloseRemoteControl() {
    m_remote.reset();
    if (m_remoteQueue) m_remoteQueue->Drop("the program is closing");
    m_remoteQueue.reset();
}

void CDK_RX5App::LogRemote(const std::string& text, bool alsoStderr) {
    if (alsoStderr)
        m_state->m_log.WriteAlways("CMainFrame::OnCopyData()", LOG_WRN, "%s", text.c_str());
    else
        m_state->m_log.Write("CMainFrame::OnCopyData()", LOG_INF, "%s", text.c_str());
    if (alsoStderr) std::fprintf(stderr, "drovanik: %s\n", text.c_str());
}

void CDK_RX5App::OnPosition() { RefreshWorkload(); }

void CDK_RX5App::RefreshWorkload() {
    if (m_pMainWnd && m_pMainWnd->WorkloadBar()) m_pMainWnd->WorkloadBar()->Update();
}

void CDK_RX5App::OnRedrawView() {
    if (CDK_RX5Doc* doc = ActiveDoc()) doc->RefreshViews();
}

void CDK_RX5App::OnAppAbout() {
    Dialogs().Run({DialogId::About, m_pMainWnd, {}, [](QWidget* parent) {
                       QMessageBox::about(parent, QString::fromUtf8("About"),
                                          QString::fromStdString(LoadStringText(IDR_MAINFRAME)));
                       return DialogResult{};
                   }});
}

CDK_RX5Doc* CDK_RX5App::OpenDocumentFile(const std::string& path) {
    if (!m_docManager) return nullptr;
    if (CDK_RX5Doc* active = ActiveDoc()) active->OnCloseDocument();
    CDocument* doc = m_docManager->OpenDocumentFile(path);
    if (doc) m_recent.Add(doc->GetPathName());
    return static_cast<CDK_RX5Doc*>(doc);
}

void CDK_RX5App::OnNoiseTest() {
    RunNoiseTest(*m_state, *m_measure, Dialogs());
}

void CDK_RX5App::OnFileOpen() {
    std::string start = m_state->m_strCurrentDir;
    const DialogResult chosen = Dialogs().Run({DialogId::FileOpen, m_pMainWnd, &start, [&start](QWidget* parent) {
        const QString name = QFileDialog::getOpenFileName(parent, QString(), QString::fromStdString(start),
                                                          QStringLiteral("Data Files (*.rd3);;All Files (*)"));
        return name.isEmpty() ? DialogResult{} : DialogResult{QDialog::Accepted, name.toStdString()};
    }});
    if (!chosen.text.empty()) OpenDocumentFile(chosen.text);
}

void CDK_RX5App::OnMarkersSetup() {
    if (!m_state->m_pMarkerSet) return;
    CMarkDlg dlg(m_state->m_pMarkerSet, m_profile.get(), m_pMainWnd);
    dlg.RouteChoosers(Dialogs());
    Dialogs().Run(OwnStateRequest(DialogId::Markers, dlg));
}

bool CDK_RX5App::EditMeasureSettings(QWidget* parent) {
    // Saved whatever the answer (the runner marks every dialog): the preview writes the live parameters,
    // which Cancel keeps.
    return RunParamDlg(parent, Measure(), Dialogs());
}

void CDK_RX5App::OnGpsSetup() {
    CGPSDlg dlg(*m_gps, m_listSerialDevices, DialogParent(m_pMainWnd));
    dlg.OnInitDialog();
    // OK turns the recording on; Cancel leaves the operator's choice as it was.
    if (Dialogs().Run(OwnStateRequest(DialogId::GpsSetup, dlg)).Accepted()) m_gps->m_bLogWanted = true;
}

std::optional<WheelCalibration> CDK_RX5App::RunWheelCalibration() {
    CNewWheel dlg(*m_state, &m_notifier, DialogParent(m_pMainWnd));
    dlg.OnInitDialog();
    if (!Dialogs().Run(OwnStateRequest(DialogId::WheelCalibration, dlg)).Accepted()) return std::nullopt;
    return dlg.Result();
}

void CDK_RX5App::OnNewWheelCalibration() {
    if (const std::optional<WheelCalibration> result = RunWheelCalibration()) {
        AddCalibratedWheel(m_state->m_measParams, *result);
    }
}

void CDK_RX5App::OnEditWheelList() {
    CWheelDlg dlg(
        m_state->m_measParams, &m_notifier, [this] { return RunWheelCalibration(); },
        [this] {
            const ShellState s = State();
            return WheelListGate{s.connected, s.measuring, !TriggerMayChange(*m_state)};
        },
        DialogParent(m_pMainWnd));
    dlg.OnInitDialog();
    Dialogs().Run(OwnStateRequest(DialogId::WheelList, dlg));
}

void CDK_RX5App::OnOpenRecentFile(uint32_t id) {
    const size_t index = id - ID_FILE_MRU_FILE1;
    if (index >= m_recent.Size()) return;
    const std::string path = m_recent.Entries()[index];
    // An entry that no longer opens is dropped, as the framework's list does.
    if (!OpenDocumentFile(path)) m_recent.Remove(path);
}

void CDK_RX5App::RouteSeamsThroughRunner() {
    m_filterLibrary.edit = [this, show = m_filterLibrary.edit](FilterListHandle list, void* parent,
                                                                 const int16_t* traces, MeasureInfo info) {
        return Dialogs()
            .Run({DialogId::FilterEditor, nullptr, list,
                  [&](QWidget*) { return DialogResult{show(list, parent, traces, info), {}}; }})
            .code;
    };
    PrintCommands& print = *m_print;
    print.dialogs = &Dialogs();
    print.runPrintSetup = [this, show = print.runPrintSetup](QPrinter& printer, QWidget* parent) {
        return Dialogs()
            .Run({DialogId::PrintSetup, parent, &printer,
                  [&](QWidget* p) { return DialogResult{show(printer, p) ? 1 : 0, {}}; }})
            .Accepted();
    };
    print.runPrintDialog = [this, show = print.runPrintDialog](QPrinter& printer, int pages, QWidget* parent) {
        return Dialogs()
            .Run({DialogId::Print, parent, &printer,
                  [&](QWidget* p) { return DialogResult{show(printer, pages, p) ? 1 : 0, {}}; }})
            .Accepted();
    };
    print.runPrintPreview = [this, show = print.runPrintPreview](PagePreview& preview) {
        Dialogs().Run({DialogId::PrintPreview, preview.parentWidget(), &preview, [&](QWidget*) {
                           show(preview);
                           return DialogResult{};
                       }});
    };
}

void CDK_RX5App::ReportQuietBox(const Notice& notice) {
    // A box no operator read (a signal's way down, the exit, never shown): the log and stderr keep its text.
    const std::string text = notice.text.empty() ? LoadStringText(notice.stringId) : notice.text;
    m_state->m_log.WriteAlways("CDK_RX5App::ReportQuietBox()", LOG_ERR, "%s", text.c_str());
    std::fprintf(stderr, "drovanik: %s\n", text.c_str());
}

void CDK_RX5App::OnMeasurementSettings() {
    // The store reads a current slot outside the unit as holding no traces.
    if (!SlotSettingsMayChange(*m_state, m_state->m_measParams.m_nCurSlot.load())) {
        m_notifier.ShowId(IDS_PROFILE_OPEN);
        return;
    }
    NewDialogModel::Seams seams;
    seams.chooseFolder = [this](QWidget* parent, const std::string& start) -> std::optional<std::string> {
        std::string folder = start;
        const DialogResult r = Dialogs().Run(DataFolderRequest(parent, folder));
        if (!r.Accepted()) return std::nullopt;
        return r.text;
    };
    seams.choosePreset = [this](QWidget* parent) { return ChooseAntennaPreset(parent); };
    seams.antennaSettings = [this](QWidget* parent) { return EditMeasureSettings(parent); };
    seams.additionalInfo = [this](QWidget* parent) { OnMeasurementInfo(parent); };
    // The rebuilt tree selects nothing, which is what the dialog asks for (-1).
    seams.rebuildNavigator = [this](int) { RebuildNavigator(); };
    seams.notifier = &m_notifier;
    NewDialogModel model(*m_state, std::move(seams));
    Dialogs().Run(NewMeasurementRequest(m_pMainWnd, model));
    // OK or Cancel: the dialog's folder becomes the data folder.
    m_state->m_strCurrentDir = model.FolderToTakeOver();
}

void CDK_RX5App::OnHardwareSetup() {
    int16_t index = 0;
    {
        ScopedLock driver(m_state->m_pLockDriver);
        index = m_state->m_nIfaceIndex;
    }
    CuSetupModel model(*m_state, index, m_state->GetAdapterNames(), &m_notifier);
    if (!Dialogs().Run(HardwareSetupRequest(nullptr, model)).Accepted()) return;
    {
        ScopedLock start(m_state->m_pLockStart);
        ScopedLock driver(m_state->m_pLockDriver);
        m_state->m_nIfaceIndex = static_cast<int16_t>(model.m_nIfaceIndex);
    }
    // On disk whatever the unit does next: the reconnect may take long or never end well.
    m_saver->SaveAndWait(kHardwareSaveBound);
    {
        // The link reopens on the chosen adapter; a new offset correction applies from its receive thread on.
        ScopedLock start(m_state->m_pLockStart);
        ScopedLock driver(m_state->m_pLockDriver);
        m_driver->link().eth_Stop();
        m_driver->link().eth_Init();
    }
    if (CDK_RX5Doc* doc = ActiveDoc()) doc->OnCloseDocument();
}

void CDK_RX5App::OnTagInterval() {
    TagIntervalModel model(m_state->m_nTagInterval, m_state->m_nTagMultiplier, &m_notifier);
    if (!Dialogs().Run(TagIntervalRequest(nullptr, model)).Accepted()) return;
    m_state->m_nTagInterval = model.m_nTagInterval;
    m_state->m_nTagMultiplier = model.m_nTagMultiplier;
}

std::optional<int> CDK_RX5App::ChooseAntennaPreset(QWidget* parent) {
    auto entry = [this](QWidget* p, const std::string& caption, const std::string& prompt) -> std::optional<std::string> {
        StringEntryPrompt asked{caption, prompt};
        const DialogResult r = Dialogs().Run(StringEntryRequest(p, asked));
        if (!r.Accepted()) return std::nullopt;
        return r.text;
    };
    AntennaListModel model(m_state->m_measParams, &m_notifier, entry);
    if (!Dialogs().Run(AntennaListRequest(parent, model)).Accepted()) return std::nullopt;
    return model.m_nSelected;
}

void CDK_RX5App::OnEditAntennaList(QWidget* parent) {
    // Presets are added and deleted while the list is open; the runner marks them changed.
    ChooseAntennaPreset(parent);
}

void CDK_RX5App::OnMeasurementInfo(QWidget* parent) {
    InfoModel model(*m_state, &m_notifier);
    Dialogs().Run(MeasurementInfoRequest(parent, model));
}

void CDK_RX5App::CloseMainFrame() {
    // Nothing waits for the operator any more: every dialog, box and menu that is up ends as Cancel (the
    // tests without their question), none opens again, and what a box would say goes to the log.
    m_notifier.SetQuiet(true);
    // What a client queued behind a dialog must not run now: the cancelled dialog would let a start through.
    if (m_remoteQueue) m_remoteQueue->Drop("the program was told to end");
    Dialogs().CancelAll();
    if (m_bCloseRequested) return;  // a second signal: the close is already on its way
    m_bCloseRequested = true;
    // During start-up InitInstance closes the frame once the program's loop runs.
    if (m_bStarting || !m_pMainWnd) return;
    if (!Dialogs().InLoop()) {
        m_pMainWnd->close();
        return;
    }
    // Not inside a loop that is up: the code that ran it may still use the documents the close frees.
    Dialogs().AfterLoops([this] {
        if (m_pMainWnd) m_pMainWnd->close();
    });
}

}  // namespace gpr

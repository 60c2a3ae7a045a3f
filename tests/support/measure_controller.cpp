/*
 * Stands in for the application's frame around the measurement commands, so tests can run them
 * without a UI. The constructor builds the state, the app and, when asked, a driver, either on a
 * pcap adapter or on the in-process wire. Start, StartNew, Stop and Trigg each check the app's
 * update rule before acting. Pump delivers queued UI posts on the test thread and counts them. The
 * MeasureUi overrides record what the UI was asked to do, and FileNew and CloseDocument keep at
 * most one document alive.
 */
#include "measure_controller.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/paths.h"

namespace gpr::test {

MeasureController::MeasureController() : MeasureController(Options{}) {}

MeasureController::MeasureController(Options options)
    : folder(dir.Path() + "/"),
      state(CAppState::Setup{"", dir.Path()}),
      app(state, *this, posts, notices),
      m_options(options) {
    // With a pcap adapter the driver opens a real interface by its index in the link's list;
    // otherwise it talks over the wire, which first gets one simulated adapter.
    if (options.withDriver && options.pcapAdapter >= 0) {
        linkSettings.ifaceIndex = static_cast<int16_t>(options.pcapAdapter);
        driver = std::make_unique<CDriver>(linkSettings);
        driver->SetCurSlotSource(&state.m_measParams.m_nCurSlot);
        state.gpr = driver.get();
    } else if (options.withDriver) {
        wire.SetAdapters({{"sim0", "simulated unit", {0x02, 0x00, 0x00, 0x00, 0x00, 0x01}}});
        driver = std::make_unique<CDriver>(wire.LinkSide(), linkSettings);
        // No settle wait after opening, and a fixed poll count for answers, so an in-process peer
        // answers within test time.
        driver->link().m_nOpenSettleMs = 0;
        driver->link().m_nAnswerPolls = kTestAnswerPolls;
        // Both branches point the driver at the state's current slot and publish it as state.gpr;
        // without a driver, state.gpr is left untouched.
        driver->SetCurSlotSource(&state.m_measParams.m_nCurSlot);
        state.gpr = driver.get();
    }
    state.m_strCurrentDir = folder;
    state.m_strDefaultFileName = "Profile";
    // The record of a recording in progress goes beside the data, in a folder of its own.
    state.m_strAppDataDir = dir.Path() + "/appdata";
    CreateFolders(state.m_strAppDataDir);
    RadarDataContext ctx = state.m_radarData.Context();
    ctx.unit = this;
    ctx.notifier = &notices;
    state.m_radarData.Attach(std::move(ctx));
    // Nothing is used until a test says so.
    for (auto& slot : state.m_measParams.m_param)
        for (auto& p : slot) p.m_bEnabled = false;
    state.m_measParams.m_nTrigType = 0x80;
}

MeasureController::~MeasureController() {
    // Destruction order matters: state.gpr is cleared before the driver is freed, so the state
    // never points at a destroyed driver.
    doc.reset();  // joins a worker still running
    state.m_radarData.CloseAll();
    state.gpr = nullptr;
    driver.reset();
}

bool MeasureController::Connect() {
    if (!driver) return false;
    // Open runs under the state's driver lock, and pisOn mirrors whether it succeeded.
    ScopedLock lock(state.m_pLockDriver);
    const bool ok = driver->Open();
    state.pisOn = ok;
    return ok;
}

MeasureController::StartOutcome MeasureController::Start() {
    // A disabled command gives the default outcome: ran false, result -1.
    if (!app.OnUpdateMeasureStart()) return {};
    // With a document the document starts; otherwise the app does.
    return {true, doc ? doc->OnMeasureStart() : app.OnMeasureStart()};
}

bool MeasureController::StartNew() {
    if (!app.OnUpdateMeasureStartNew()) return false;
    app.OnMeasureStartNew();
    return true;
}

bool MeasureController::Stop() {
    if (!app.OnUpdateMeasureStop() || !doc) return false;
    doc->OnMeasureStop();
    return true;
}

bool MeasureController::Trigg() {
    if (!app.OnUpdateMeasureTrigg() || !doc) return false;
    doc->OnMeasureTrigg();
    return true;
}

void MeasureController::Close() {
    if (doc) CloseDocument(doc.get());
}

size_t MeasureController::Pump() {
    return posts.Pump([this](const UiMessage& m) {
        if (m.message == WM_ACQ_ERROR) {
            ++errorMessages;
            app.ProcessNewTraces();
        } else if (m.message >= WM_MARKER_KEY && m.message <= WM_MARKER_KEY_LAST) {
            app.OnMarkerKeyMsg(static_cast<int>(m.message - WM_MARKER_KEY) + 1);
        } else if (m.message == WM_NEWTRACE) {
            ++newTraceMessages;
            app.OnNewTraceHandled();
        } else if (m.message == WM_POSITION) {
            ++positionMessages;
        }
    });
}

void MeasureController::SelectChannel(int code) {
    selected.push_back(code);
    // The tens digit and the units digit are passed separately, so code 23 gives SetCurrent(2, 3).
    app.SetCurrent(code / 10, code % 10);
}

void MeasureController::RefreshViews(int) { ++refreshes; }
void MeasureController::Beep(int f, int ms) { beeps.emplace_back(f, ms); }

void MeasureController::FileNew() {
    ++filesNew;
    // The old document is closed first, so only one exists at a time.
    if (doc) CloseDocument(doc.get());
    doc = std::make_unique<CMeasureDoc>(app);
}

void MeasureController::CloseDocument(CMeasureDoc* d) {
    // Null, or any document other than the active one, is ignored.
    if (!d || d != doc.get()) return;
    ++documentsClosed;
    // A running measurement is stopped before the store's files are closed beneath it, and every
    // continue flag is cleared.
    if (state.m_bMeasuring) doc->StopMeasurement();
    state.m_radarData.CloseAll();
    std::fill(std::begin(state.m_bContinueFile), std::end(state.m_bContinueFile), false);
    doc.reset();
}

void MeasureController::UseChannels(std::initializer_list<std::pair<int, int>> channels) {
    // Every channel is disabled first, so only the listed (slot, channel) pairs end up enabled.
    for (auto& slot : state.m_measParams.m_param)
        for (auto& p : slot) p.m_bEnabled = false;
    for (auto [s, c] : channels) Param(s, c).m_bEnabled = true;
}

std::string MeasureController::ReadFile(const std::string& path) const { return ReadFileBytes(path); }

}  // namespace gpr::test

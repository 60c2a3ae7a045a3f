#include "model/app_state.h"

#include <cstdio>
#include <cstdlib>

#include "platform/paths.h"

namespace gpr {

namespace {
std::atomic<CAppState*> g_app{nullptr};

// The store's view of the record: flags, folder, base name, parameters, locks and the program-wide notifier.
// Whoever owns the driver and the GPS port adds the unit query and the GPS files (until then: eight slots,
// no GPS files).
RadarDataContext RecordContext(CAppState& app) {
    RadarDataContext ctx;
    CAppState* a = &app;
    ctx.isMeasuring = [a] { return a->m_bMeasuring.load(); };
    ctx.isViewOnly = [a] { return a->m_bViewOnly.load(); };
    ctx.dataFolder = [a] { return a->m_strCurrentDir; };
    ctx.baseName = [a] { return a->m_strDefaultFileName; };
    ctx.params = &app.m_measParams;
    ctx.lockTraceData = app.m_pLockTraceData;
    ctx.lockDataFile = app.m_pLockDataFile;
    ctx.lockEmData = app.m_pLockEmData;
    ctx.lockDriver = app.m_pLockDriver;
    return ctx;
}
}  // namespace

CAppState::CAppState() : CAppState(Setup{AppDataFolder(), Logger::DefaultBaseFolder()}) {}

CAppState::CAppState(const Setup& setup)
    : m_strAppDataDir(setup.appDataFolder),
      m_log("log_cdk", setup.logBaseFolder.empty() ? Logger::DefaultBaseFolder() : setup.logBaseFolder,
            &GetLocalTime),
      m_radarData(RecordContext(*this)),
      m_measParams(setup.appDataFolder, CMeasParamSet::Deferred{}) {
    if (!setup.deferSettingsFiles) m_measParams.LoadFiles();
}

CAppState::~CAppState() {
    // A registered record must not be reachable once it is gone.
    CAppState* self = this;
    g_app.compare_exchange_strong(self, nullptr);
}

void CAppState::ClearForStartUp() {
    for (auto& flag : m_bMeasError) flag = false;
    m_bMeasuring = false;
    for (bool& b : m_bContinueFile) b = false;
    m_nTimePosOffset = 0;
    m_bViewOnly = false;
    ScopedLock lock(m_pLockCounters);
    m_nBattery = 600;
}

std::vector<std::string> CAppState::GetAdapterNames() const {
    ScopedLock lock(m_pLockDriver);
    return m_adapterNames;
}

void CAppState::SetAdapterNames(std::vector<std::string> names) {
    ScopedLock lock(m_pLockDriver);
    m_adapterNames = std::move(names);
}

CAppState* TheAppOrNull() { return g_app.load(std::memory_order_acquire); }

bool SlotSettingsMayChange(const CAppState& app, int slot) {
    return !app.m_bMeasuring && app.m_radarData.TraceCount(slot, 0) == 0 && app.m_radarData.TraceCount(slot, 1) == 0;
}

bool TriggerMayChange(const CAppState& app) {
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (!SlotSettingsMayChange(app, slot)) return false;
    return true;
}

CAppState& theApp() {
    CAppState* app = TheAppOrNull();
    if (!app) {
        std::fputs("theApp() called before the application state was built\n", stderr);
        std::abort();
    }
    return *app;
}

void SetTheApp(CAppState* app) { g_app.store(app, std::memory_order_release); }

}  // namespace gpr

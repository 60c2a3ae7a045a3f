#include "model/app_state.h"

#include <cstdio>
#include <cstdlib>

#include "model/app_radar_context.h"
#include "platform/paths.h"

namespace gpr {

namespace {
std::atomic<CAppState*> g_app{nullptr};
}  // namespace

CAppState::CAppState() : CAppState(Setup{AppDataFolder(), Logger::DefaultBaseFolder()}) {}

CAppState::CAppState(const Setup& setup)
    : m_strAppDataDir(setup.appDataFolder),
      m_log("log_cdk", setup.logBaseFolder.empty() ? Logger::DefaultBaseFolder() : setup.logBaseFolder,
            &GetLocalTime),
      m_measParams(setup.appDataFolder, CMeasParamSet::Deferred{}) {
    if (!setup.deferSettingsFiles) m_measParams.LoadFiles();
    m_radarData.Attach(MakeRadarDataContext(*this));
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

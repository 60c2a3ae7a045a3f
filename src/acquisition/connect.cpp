#include "acquisition/connect.h"

#include <cmath>

namespace gpr {

void BindDriver(CAppState& app, CDriver& drv) {
    drv.SetCurSlotSource(&app.m_measParams.m_nCurSlot);
    app.gpr = &drv;
}

void CallDevice(CAppState& app) {
    static const char* kTag = "CDK_RX5App::CallDevice";
    app.m_log.Write(kTag, LOG_INF, "Enter with fullc=%d", 0);
    if (!app.m_bEnableCuCheck.load()) return;
    if (!app.gpr) return;
    app.m_log.Write(kTag, LOG_INF, "Call gpr.Open");
    bool ok;
    {
        ScopedLock driver(app.m_pLockDriver);
        ok = app.gpr->Open();
    }
    app.pisOn = ok;
    app.m_log.Write(kTag, LOG_INF, "gpr.Open returned %d", ok ? 1 : 0);
}

void MeasureConnect(CAppState& app) {
    ScopedLock start(app.m_pLockStart);
    // A start may have taken the lock and set the flag while this thread waited for it: connecting now
    // would empty the data ring and send a discovery in the middle of the measurement.
    if (app.m_bMeasuring.load()) return;
    CallDevice(app);
}

namespace {

// Asks every slot for its module and switches off the channels of a slot without one; the first slot with a
// used channel that did not answer, -1 when all such slots did (a silent slot nobody records from is no loss).
int DetectModules(CAppState& app, CDriver& g, int (&types)[kSlotCount]) {
    CMeasParamSet& p = app.m_measParams;
    int silent = -1;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // A lost answer says nothing about the slot: asked twice, then its channels stay as they are.
        int rc = 0;
        types[slot] = g.GetModuleType(slot, &rc);
        if (rc != 0) types[slot] = g.GetModuleType(slot, &rc);
        if (rc != 0) {
            types[slot] = MODULE_NONE;
            const bool used = p.m_param[slot][0].m_bEnabled || p.m_param[slot][1].m_bEnabled;
            if (silent < 0 && used) silent = slot;
            app.m_log.Write("CheckModules", LOG_WRN, "Slot %d did not answer the module check", slot);
            continue;
        }
        const bool present = types[slot] == MODULE_OPTO || types[slot] == MODULE_COAX || types[slot] == MODULE_HF;
        if (!present) p.m_param[slot][0].m_bEnabled = p.m_param[slot][1].m_bEnabled = false;
    }
    return silent;
}

void SelectFirstEnabledChannel(CMeasParamSet& p) {
    for (int slot = 0; slot < kSlotCount; ++slot)
        for (int ch = 0; ch < kChannelCount; ++ch)
            if (p.m_param[slot][ch].m_bEnabled) {
                p.SetCurrent(slot, ch);
                return;
            }
}

// The HF option is a slot-addressed command: makes each HF slot current for it, then restores.
void SwitchOnHfOptions(CDriver& g, CMeasParamSet& p, const int (&types)[kSlotCount]) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (types[slot] != MODULE_HF) continue;
        const int16_t saved = p.m_nCurSlot;
        p.m_nCurSlot = static_cast<int16_t>(slot);
        g.SetHfOption(1);
        p.m_nCurSlot = saved;
    }
}

}  // namespace

int CheckModules(CAppState& app) {
    if (!app.gpr) return -1;
    ScopedLock driver(app.m_pLockDriver);
    CDriver& g = *app.gpr;
    CMeasParamSet& p = app.m_measParams;
    if (!g.IsSlottedUnit()) {
        // One slot, one channel.
        for (int slot = 0; slot < kSlotCount; ++slot)
            for (int ch = 0; ch < kChannelCount; ++ch) p.m_param[slot][ch].m_bEnabled = false;
        p.m_param[0][0].m_bEnabled = true;
        p.SetCurrent(0, 0);
        return -1;
    }
    int types[kSlotCount];
    const int silent = DetectModules(app, g, types);
    SelectFirstEnabledChannel(p);
    SwitchOnHfOptions(g, p, types);
    return silent;
}

void ReadSyscal(CAppState& app) {
    if (!app.gpr) return;
    ScopedLock driver(app.m_pLockDriver);
    CDriver& g = *app.gpr;
    const int slots = g.IsSlottedUnit() ? kSlotCount : 1;
    for (int slot = 0; slot < slots; ++slot) {
        int rc = 0;
        if (g.ReadSlotInfoByte(slot, 0, &rc) == 0 || rc != 0) continue;
        for (int ramp = 0; ramp < kRampCount; ++ramp) {
            double v = g.ReadCalibration(slot, ramp, &rc);
            // A failed read keeps the stored value: its zeros would otherwise become 0.1 over a good one.
            if (rc != 0) continue;
            if (!(v >= 1e-11 && v <= 0.1)) v = 0.1;  // NaN fails both tests
            app.m_measParams.SetSysCal(slot, ramp, v);
        }
    }
}

int CheckUnit(CAppState& app) {
    ScopedLock driver(app.m_pLockDriver);
    const int silent = CheckModules(app);
    ReadSyscal(app);
    return silent;
}

DevicePollThread::DevicePollThread(CAppState& app, int intervalMs) : m_app(app), m_intervalMs(intervalMs) {}

bool DevicePollThread::Start() {
    return m_thread.Start([this](OwnedThread& self) { Run(self); });
}

void DevicePollThread::Stop() { m_thread.Stop(); }

void DevicePollThread::Run(OwnedThread& self) {
    static const char* kTag = "DevicePollThreadProc";
    while (!self.StopRequested()) {
        if (m_app.m_bEnableCuCheck.load() && !m_app.m_bMeasuring.load()) {
            m_app.m_log.Write(kTag, LOG_INF, "Call MeasureConnect()");
            MeasureConnect(m_app);
            ++m_attempts;
            m_app.m_log.Write(kTag, LOG_INF, "Returned from MeasureConnect()");
        }
        if (self.WaitForMs(m_intervalMs)) break;
    }
}

}  // namespace gpr

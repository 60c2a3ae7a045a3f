#pragma once
// Keeping the connection to the control unit and the unit-dependent parameters up to date: one connection
// attempt, module detection, the calibration read-out, and the thread that polls for the unit.
#include <atomic>

#include "acquisition/link/driver.h"
#include "model/app_state.h"
#include "platform/owned_thread.h"

namespace gpr {

// The link's view of the application's settings: "ETH CORR", "Iface_index" and the adapter list.
class AppLinkSettings : public LinkSettings {
public:
    explicit AppLinkSettings(CAppState& app) : m_app(app) {}
    int EthCorr() override { return m_app.m_measParams.m_nEthCorr; }
    int16_t IfaceIndex() override { return m_app.m_nIfaceIndex; }
    void SetIfaceIndex(int16_t index) override { m_app.m_nIfaceIndex = index; }
    void SetAdapterNames(std::vector<std::string> names) override { m_app.SetAdapterNames(std::move(names)); }

private:
    CAppState& m_app;
};

// Makes drv the application's driver; its slot-addressed commands follow the current slot.
void BindDriver(CAppState& app, CDriver& drv);

// One connection attempt (when the automatic unit check is on): sets pisOn from the driver's Open.
void CallDevice(CAppState& app);
// CallDevice under the connect lock; skipped when a measurement runs by the time the lock is held.
void MeasureConnect(CAppState& app);
// Switches off the channels of slots the unit reports empty, picks the current slot and channel, sets the
// HF option. A slot that does not answer (asked twice) keeps its channels. Returns the first such slot, -1
// when every slot answered.
int CheckModules(CAppState& app);
// Reads the sampling calibration of every occupied slot.
void ReadSyscal(CAppState& app);
// What a measurement start asks of the unit first: CheckModules, then ReadSyscal, under the driver lock.
// Returns CheckModules' result.
int CheckUnit(CAppState& app);

// Tries to connect every interval while the automatic unit check is on and no measurement runs. The shell
// starts it at start-up and stops it at shut-down, before the state record and the driver go.
class DevicePollThread {
public:
    static constexpr int kDefaultIntervalMs = 5000;

    explicit DevicePollThread(CAppState& app, int intervalMs = kDefaultIntervalMs);
    ~DevicePollThread() { Stop(); }
    DevicePollThread(const DevicePollThread&) = delete;
    DevicePollThread& operator=(const DevicePollThread&) = delete;

    bool Start();
    // Wakes the pause at once; waits only for an attempt that is under way.
    void Stop();
    bool Running() const { return m_thread.Running(); }
    // Attempts made so far.
    int Attempts() const { return m_attempts.load(); }

private:
    void Run(OwnedThread& self);

    CAppState& m_app;
    int m_intervalMs;
    std::atomic<int> m_attempts{0};
    OwnedThread m_thread;
};

}  // namespace gpr

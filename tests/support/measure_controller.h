#pragma once
// A headless stand-in for the application, document and main frame around the measurement operations:
// it owns a state record with a data store in a temporary folder, a driver on an in-process wire (the peer,
// a scripted unit or the simulator, is attached by the test), records every MeasureUi call, runs the
// measurement commands through their update rules and pumps the UI posts on the test thread.
#include <memory>
#include <string>
#include <vector>

#include "acquisition/link/driver.h"
#include "acquisition/link/ethernet.h"
#include "acquisition/measure_doc.h"
#include "acquisition/measure_ui.h"
#include "frame_pair.h"
#include "model/app_state.h"
#include "model/radar_data.h"
#include "platform/clock.h"
#include "platform/frame_transport.h"
#include "platform/notifier.h"
#include "platform/ui_post.h"
#include "recording_notifier.h"
#include "recording_ui_post.h"
#include "temp_dir.h"

namespace gpr::test {

class MeasureController : public MeasureUi, public IUnitInfo {
public:
    struct Options {
        bool withDriver = true;  // false: no driver (worker tests fill a ring of their own)
        int pcapAdapter = -1;    // >= 0: the driver uses libpcap on this adapter of the link's list
    };
    MeasureController();
    explicit MeasureController(Options options);
    ~MeasureController() override;

    // ---- the unit ----
    // Opens the driver on the wire (the peer must answer) and marks the unit connected.
    bool Connect();

    // ---- the commands, each through its update rule; false when the rule disables it ----
    // What Start did: whether the command was enabled, and then the start's result (0: started; the
    // codes of CMeasureDoc::OnMeasureStart otherwise).
    struct StartOutcome {
        bool ran = false;
        int result = -1;
        explicit operator bool() const { return ran; }
    };
    StartOutcome Start();
    bool StartNew();
    bool Stop();
    bool Trigg();
    // Stops a running measurement, closes the files and the document.
    void Close();

    // Handles every queued post (and those posted meanwhile); returns how many.
    size_t Pump();
    // Pumps until pred() holds or timeoutMs passed; returns pred().
    template <class Pred>
    bool PumpUntil(Pred pred, int timeoutMs);

    // ---- MeasureUi ----
    void BeginWaitCursor() override { ++waitCursor; }
    void EndWaitCursor() override { --waitCursor; }
    void SelectChannel(int code) override;
    void RefreshViews(int hint) override;
    void Beep(int frequencyHz, int durationMs) override;
    void FileNew() override;
    void CloseDocument(CMeasureDoc* d) override;
    CMeasureDoc* ActiveDocument() override { return doc.get(); }
    // ---- IUnitInfo for the store ----
    bool IsSlottedUnit() override { return driver ? driver->IsSlottedUnit() : slotted; }

    // ---- helpers ----
    CMeasParam& Param(int slot, int channel) { return state.m_measParams.m_param[slot][channel]; }
    CRadarChannelFile& Channel(int slot, int channel) { return state.m_radarData.Channel(slot, channel); }
    void UseChannels(std::initializer_list<std::pair<int, int>> channels);
    // The bytes of a data file (empty when it cannot be read).
    std::string ReadFile(const std::string& path) const;

    TempDir dir;
    std::string folder;
    CAppState state;
    RecordingNotifier notices;
    RecordingUiPost posts;
    FramePair wire;
    BasicLinkSettings linkSettings;
    std::unique_ptr<CDriver> driver;
    CMeasureApp app;
    std::unique_ptr<CMeasureDoc> doc;

    // What the UI saw.
    std::vector<int> selected;       // SelectChannel codes
    int refreshes = 0;
    std::vector<std::pair<int, int>> beeps;
    int filesNew = 0;
    int documentsClosed = 0;
    int waitCursor = 0;
    int newTraceMessages = 0;
    int positionMessages = 0;
    int errorMessages = 0;
    bool slotted = true;

private:
    Options m_options;
};

template <class Pred>
bool MeasureController::PumpUntil(Pred pred, int timeoutMs) {
    const uint32_t start = GetTickCount();
    for (;;) {
        Pump();
        if (pred()) return true;
        if (TickElapsed(start, GetTickCount()) >= static_cast<uint32_t>(timeoutMs)) return false;
        SleepMs(2);
    }
}

}  // namespace gpr::test

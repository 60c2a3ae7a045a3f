#pragma once
// The view's reads from the program's state record, for the current slot and channel.
#include "display/vec2f.h"
#include "display/view_state.h"

namespace gpr {

class CAppState;
class CRadarChannelFile;

class CAppViewState : public CViewState {
public:
    explicit CAppViewState(CAppState& app) : m_app(app) {}

    CCriticalSection* TraceDataLock() override;
    int TraceCount() override;
    const int16_t* GetTrace(int n) override;
    std::string RadPath() override;
    int StoredSamples() override;
    int ParamSamples() override;
    int TimeZero() override;
    uint8_t TrigType() override;
    bool Measuring() override;
    int Position() override;
    int WheelSign() override;
    int TraceWndWidth() override;
    const CDisplaySettings& Display() override;
    void GetMarkers(std::vector<ViewMarker>& out) override;
    bool MarkerColours(uint32_t colours[9]) override;
    std::string Units() override;
    bool TimeScale() override;
    std::string UnitName() override;

private:
    // Null when the current slot or channel lies outside the unit.
    CRadarChannelFile* Current();
    CAppState& m_app;
};

// Per trace for the current slot and channel: the time interval with bit 7 of the trigger type set, else
// the trace interval of the slot's first channel header in display units. 0 outside the unit.
float GetTraceSpacing(CAppState& app);
// (GetTraceSpacing, GetSampleSpacing): what the document hands the view as its scale factors.
Vec2f GetScaleFactors(CAppState& app);

}  // namespace gpr

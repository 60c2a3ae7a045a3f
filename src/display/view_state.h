#pragma once
// What the radargram view reads of the program state for the current slot and channel: trace count and
// display store (under the trace-data lock), sample counts, time zero, trigger, position, markers, palette.
// One implementation reads the application record; tests use their own.
#include <cstdint>
#include <string>
#include <vector>

#include "model/display_settings.h"
#include "platform/critical_section.h"

namespace gpr {

struct ViewMarker {
    int trace = 0;  // trace number (or the position count with the distance trigger)
    int type = 0;   // the marker key 1..9; anything else read from a file is drawn black
};

class CViewState {
public:
    virtual ~CViewState() = default;

    // Guards the trace count and the display store; the view holds it while it reads them.
    virtual CCriticalSection* TraceDataLock() = 0;
    // Trace count N of the current channel's header. Under TraceDataLock.
    virtual int TraceCount() = 0;
    // The kMaxTraceSamples samples of trace n from the display store; null when there is none. Under the lock.
    virtual const int16_t* GetTrace(int n) = 0;
    // The path of the current channel's ".rad" header (what the filters read the sampling from).
    virtual std::string RadPath() = 0;
    // Samples per trace stored in the current channel's header (S_h).
    virtual int StoredSamples() = 0;
    // Samples per trace of the current channel's parameters.
    virtual int ParamSamples() = 0;
    virtual int TimeZero() = 0;
    virtual uint8_t TrigType() = 0;
    virtual bool Measuring() = 0;
    virtual int Position() = 0;
    virtual int WheelSign() = 0;
    virtual int TraceWndWidth() = 0;
    virtual const CDisplaySettings& Display() = 0;
    // Markers of the current channel.
    virtual void GetMarkers(std::vector<ViewMarker>& out) = 0;
    // The nine marker colours (0x00BBGGRR) of the marker set; false while there is no marker set.
    virtual bool MarkerColours(uint32_t colours[9]) = 0;
    // For the axis titles: the distance unit text, the vertical scale (time when true) and the unit name.
    virtual std::string Units() = 0;
    virtual bool TimeScale() = 0;
    virtual std::string UnitName() = 0;
};

}  // namespace gpr

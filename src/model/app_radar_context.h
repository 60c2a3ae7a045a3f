#pragma once
// Wires the radar data store to the application state record.
#include "model/radar_data_context.h"

namespace gpr {

class CAppState;

// Flags, folder, base name, parameters, locks and the program-wide notifier of the record. The unit query
// and the GPS files are added by whoever owns the driver and the GPS port (until then: eight slots, no
// GPS files).
RadarDataContext MakeRadarDataContext(CAppState& app);

}  // namespace gpr

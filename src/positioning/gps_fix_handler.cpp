/*
 * Calls the workload refresh if one is set, then, only while measuring, checks 8 slots by 2
 * channels and writes a record for each used channel whose trace count differs from its file's
 * last trace.
 */
#include "positioning/gps_fix_handler.h"

#include "model/radar_data_context.h"

namespace gpr {

void HandleGpsFix(const GpsFixTargets& t) {
    if (t.refreshWorkload) t.refreshWorkload();
    if (!t.measuring || !t.measuring()) return;
    for (int slot = 0; slot < 8; ++slot) {
        for (int channel = 0; channel < 2; ++channel) {
            if (!t.used(slot, channel)) continue;
            IGpsFile* file = t.writer(slot, channel);
            if (!file) continue;
            const int count = t.traceCount(slot, channel);
            if (count != file->LastTrace()) file->WriteRecord(count);
        }
    }
}

}  // namespace gpr

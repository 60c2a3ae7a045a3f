/*
 * Builds a RadarDataContext for one CAppState: the flag, folder and name callbacks read the record
 * each time they run, params points at its parameter set, and the lock callbacks return its fixed
 * lock pointers.
 */
#include "model/app_radar_context.h"

#include "model/app_state.h"

namespace gpr {

RadarDataContext MakeRadarDataContext(CAppState& app) {
    RadarDataContext ctx;
    CAppState* a = &app;
    // The lambdas capture the record's address, so the record must outlive the returned context.
    ctx.isMeasuring = [a] { return a->m_bMeasuring.load(); };
    ctx.isViewOnly = [a] { return a->m_bViewOnly.load(); };
    ctx.dataFolder = [a] { return a->m_strCurrentDir; };
    ctx.baseName = [a] { return a->m_strDefaultFileName; };
    ctx.params = &app.m_measParams;
    ctx.lockTraceData = [a] { return a->m_pLockTraceData; };
    ctx.lockDataFile = [a] { return a->m_pLockDataFile; };
    ctx.lockEmData = [a] { return a->m_pLockEmData; };
    ctx.lockDriver = [a] { return a->m_pLockDriver; };
    return ctx;
}

}  // namespace gpr

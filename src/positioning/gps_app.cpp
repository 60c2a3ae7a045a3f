/*
 * Joins the GPS pieces to CAppState: StoreCurrentFix writes the fix fields and CopyCurrentFix
 * reads them, both under m_pLockGpsFix, so the port's storeFix link and the files' currentFix link
 * never see a half-written fix. Every link and target lambda captures the record by reference, so
 * the record must outlive them. OnGpsFix wraps the record in GpsFixTargets and leaves the work to
 * HandleGpsFix.
 */
#include "positioning/gps_app.h"

#include "model/app_state.h"
#include "model/radar_data_context.h"

namespace gpr {

GpsFix CopyCurrentFix(const CAppState& app) {
    GpsFix fix;
    ScopedLock lk(app.m_pLockGpsFix);
    fix.latitude = app.m_dLatitude;
    fix.longitude = app.m_dLongitude;
    fix.altitude = app.m_dAltitude;
    fix.hdop = app.m_fHdop;
    fix.fixTime = app.m_dFixTime;
    fix.ew = app.m_strEW;
    fix.ns = app.m_strNS;
    return fix;
}

void StoreCurrentFix(CAppState& app, const GpsFix& fix) {
    ScopedLock lk(app.m_pLockGpsFix);
    app.m_dLatitude = fix.latitude;
    app.m_dLongitude = fix.longitude;
    app.m_dAltitude = fix.altitude;
    app.m_fHdop = fix.hdop;
    app.m_dFixTime = fix.fixTime;
    app.m_strEW = fix.ew;
    app.m_strNS = fix.ns;
}

GpsPortLinks MakeGpsPortLinks(CAppState& app, UiPost* ui, Notifier* notifier) {
    GpsPortLinks links;
    links.lockGpsSentence = app.m_pLockGpsSentence;
    links.storeFix = [&app](const GpsFix& fix) { StoreCurrentFix(app, fix); };
    links.ui = ui;
    links.notifier = notifier;
    links.log = &app.m_log;
    return links;
}

GpsFileLinks MakeGpsFileLinks(CAppState& app, ProfileStore* profile) {
    GpsFileLinks links;
    links.profile = profile;
    links.currentFix = [&app] { return CopyCurrentFix(app); };
    // An empty sentence when the record has no port.
    links.currentSentence = [&app] { return app.m_gpsPort ? app.m_gpsPort->GetSentence() : std::string(); };
    return links;
}

namespace {
// A writer that keeps the links it reads alive as long as itself.
class SharedLinksGpsData : public KGPSData {
public:
    // The base initializer runs first, so links.get() is read before m_keep moves the pointer out;
    // the base's raw pointer stays valid while m_keep lives.
    explicit SharedLinksGpsData(std::shared_ptr<const GpsFileLinks> links)
        : KGPSData(links.get()), m_keep(std::move(links)) {}

private:
    std::shared_ptr<const GpsFileLinks> m_keep;
};
}  // namespace

void AttachGpsFiles(RadarDataContext& ctx, const CGPSPort& port, std::shared_ptr<const GpsFileLinks> links) {
    // The callback keeps only the port's address, so the port must outlive ctx's callbacks.
    const CGPSPort* p = &port;
    ctx.isGpsPortOpen = [p] { return p->IsOpen(); };
    // Each writer made here copies the shared pointer, keeping the links alive as long as it
    // lives.
    ctx.makeGpsFile = [links]() -> std::unique_ptr<IGpsFile> { return std::make_unique<SharedLinksGpsData>(links); };
}

void OnGpsFix(CAppState& app, const std::function<void()>& refreshWorkload) {
    GpsFixTargets t;
    t.refreshWorkload = refreshWorkload;
    t.measuring = [&app] { return app.m_bMeasuring.load(); };
    t.used = [&app](int s, int c) {
        const CMeasParam* p = app.m_measParams.ParamAt(s, c);
        return p && p->m_bEnabled;
    };
    t.traceCount = [&app](int s, int c) { return app.m_radarData.TraceCount(s, c); };
    t.writer = [&app](int s, int c) { return app.m_radarData.m_gps[s][c].get(); };
    HandleGpsFix(t);
}

}  // namespace gpr

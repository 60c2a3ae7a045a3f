#include "positioning/gps_app.h"

#include "model/app_state.h"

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
    links.currentSentence = [&app] { return app.m_gpsPort ? app.m_gpsPort->GetSentence() : std::string(); };
    return links;
}

}  // namespace gpr

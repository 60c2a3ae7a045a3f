#pragma once
// The GPS pieces joined to the application's state record: the port's fix goes into the record's fix
// fields, the coordinate files read the fix and the sentence from there, and the GPS-fix message writes
// their lines.
#include <functional>
#include <memory>

#include "positioning/gps_data.h"
#include "positioning/gps_fix_handler.h"
#include "positioning/gps_port.h"

namespace gpr {

class CAppState;
struct RadarDataContext;
class Notifier;
class ProfileStore;
class UiPost;

// Links for the record's port: its sentence lock, its fix fields (written under m_pLockGpsFix), its log.
GpsPortLinks MakeGpsPortLinks(CAppState& app, UiPost* ui = nullptr, Notifier* notifier = nullptr);

// The record's current fix, all seven fields copied under m_pLockGpsFix.
GpsFix CopyCurrentFix(const CAppState& app);
void StoreCurrentFix(CAppState& app, const GpsFix& fix);

// Links for the coordinate files: the profile ("Output format"), the record's fix and its port's sentence.
GpsFileLinks MakeGpsFileLinks(CAppState& app, ProfileStore* profile);

// Gives the radar data store the port's open flag and coordinate files that use `links` (shared by all
// sixteen writers, kept alive by them).
void AttachGpsFiles(RadarDataContext& ctx, const CGPSPort& port, std::shared_ptr<const GpsFileLinks> links);

// The application's handler of WM_GPS_FIX: refresh the workload bar (the shell's callback), and while
// measuring write a line for every used channel whose trace count moved on since its last line.
void OnGpsFix(CAppState& app, const std::function<void()>& refreshWorkload);

}  // namespace gpr

#pragma once
// The GPS pieces joined to the application's state record: the port's fix goes into the record's fix
// fields, the coordinate files read the fix and the sentence from there, and the GPS-fix message writes
// their lines.
#include <functional>

#include "positioning/gps_data.h"
#include "positioning/gps_fix_handler.h"
#include "positioning/gps_port.h"

namespace gpr {

class CAppState;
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

}  // namespace gpr

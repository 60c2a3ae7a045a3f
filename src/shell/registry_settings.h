#pragma once
// The operator's settings in the profile: section "settings" (data folder, base name, scale, velocity,
// adapter, gain, bar visibility, unit check, tag interval, log switch) and section "GPS Settings" (the
// receiver's serial settings and whether recording is on). Loaded once at start-up; the program's set-up
// saver writes them into the store as they change (the store keeps only what differs).
// No Qt here: tests drive these with an in-memory store.
#include <string>

namespace gpr {

class CAppState;
class CGPSPort;
class ProfileStore;

namespace profile {
inline constexpr const char* kSettings = "settings";
inline constexpr const char* kGpsSettings = "GPS Settings";
}  // namespace profile

// Reads section "settings" in its table order (the log switch first), sets the tag multiplier to 10,
// then the GPS section. "CurrentDir" becomes the process's working directory when it names one.
void LoadAppSettings(const ProfileStore& profile, CAppState& app, CGPSPort& gps);
// Section "settings" alone.
void LoadSettingsSection(const ProfileStore& profile, CAppState& app);
// Reads section "GPS Settings"; "Log GPS On/Off" is the operator's choice, which opens the port (any nonzero
// value) or closes it at once. The choice is saved as it is, whether or not the port opened.
void LoadGpsSettings(const ProfileStore& profile, CGPSPort& gps);
// Writes section "settings" and then the GPS section, persisted once; false when that save failed (the
// old file is kept).
bool SaveAppSettings(ProfileStore& profile, const CAppState& app, const CGPSPort& gps);
bool SaveGpsSettings(ProfileStore& profile, const CGPSPort& gps);

// The data folder of a stored "CurrentDir": empty gives the documents folder; a relative one is taken
// against startDir; the result always ends in "/".
std::string DataFolderFromProfile(const std::string& stored, const std::string& startDir);
// The gain a stored "colorscale" gives: the value as unsigned 32 bits, thousandths cut, clamped to 1..50.
int GainFromColorScale(int stored);

}  // namespace gpr

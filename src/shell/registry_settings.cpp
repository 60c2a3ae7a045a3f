/*
 * Loads the program's settings and the serial GPS port's settings from the profile store into the
 * application state and the GPS port, and writes them back. Loading goes section by section
 * through LoadSettingsSection and LoadGpsSettings. Saving groups each section's writes in a
 * WriteBatch, and the result is that batch's Commit. Some stored forms differ from the in-memory
 * ones: the gain is stored multiplied by 1000 under colorscale, the velocity is stored as four raw
 * bytes, and the tag multiplier is written but reset to a fixed value on every load.
 */
#include "shell/registry_settings.h"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "model/app_state.h"
#include "model/display_settings.h"
#include "model/logger.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "positioning/gps_port.h"

namespace gpr {

using namespace profile;

namespace {
constexpr int kTagMultiplierAtStart = 10;
constexpr int kColorScaleDefault = 11000;
constexpr float kVelocityDefault = 100.0f;

// Any nonzero stored value counts as on.
bool ReadFlag(const ProfileStore& p, const char* entry, int def) { return p.GetProfileInt(kSettings, entry, def) != 0; }

// Stored values beyond the 16-bit range saturate, so 40000 loads as 32767 and -40000 loads as
// -32768.
int16_t ClampToInt16(int v) {
    if (v > INT16_MAX) return INT16_MAX;
    if (v < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(v);
}

// The float is stored as its four bytes, least significant first, whatever the machine's order.
std::vector<uint8_t> FloatBytes(float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
            static_cast<uint8_t>(bits >> 24)};
}

void LoadVelocity(const ProfileStore& p, CAppState& app) {
    // Absent, or another length (not written by us): the velocity of a new state record.
    app.m_fVelocity = kVelocityDefault;
    const auto bytes = p.GetProfileBinary(kSettings, "velocity");
    // A missing entry, or one of any length other than four bytes, leaves the default of 100 in
    // place.
    if (!bytes || bytes->size() != sizeof(float)) return;
    const uint32_t bits = uint32_t{(*bytes)[0]} | uint32_t{(*bytes)[1]} << 8 | uint32_t{(*bytes)[2]} << 16 |
                          uint32_t{(*bytes)[3]} << 24;
    std::memcpy(&app.m_fVelocity, &bits, sizeof bits);
}

std::string WorkingDirectory() {
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    // When the working directory cannot be read, relative data folders are taken from the root.
    return ec ? std::string("/") : cwd.string();
}
}  // namespace

std::string DataFolderFromProfile(const std::string& stored, const std::string& startDir) {
    // With no stored folder, the documents folder is used.
    if (stored.empty()) return JoinPath(DocumentsFolder(), "");
    // An absolute stored folder is used as it is, and a relative one is taken from startDir. In
    // both cases the result ends in a slash, so "/srv/gpr" becomes "/srv/gpr/".
    std::string folder = stored.front() == '/' ? stored : JoinPath(startDir, stored);
    // New files join the folder and the base name directly.
    if (folder.back() != '/') folder.push_back('/');
    return folder;
}

int GainFromColorScale(int stored) {
    // Round trip with SaveAppSettings: gain 11 is saved as 11000, and 11000 * 0.001 reads back as
    // 11. A negative stored value passes through as its unsigned bit pattern, a large number that
    // ClampGain then receives.
    const uint32_t raw = static_cast<uint32_t>(stored);
    return CDisplaySettings::ClampGain(static_cast<long long>(static_cast<double>(raw) * 0.001));
}

void LoadAppSettings(const ProfileStore& p, CAppState& app, CGPSPort& gps) {
    LoadSettingsSection(p, app);
    LoadGpsSettings(p, gps);
}

void LoadSettingsSection(const ProfileStore& p, CAppState& app) {
    // Only a stored value of exactly 1 turns the debug log on; other nonzero values leave it off.
    g_bDebugLog = p.GetProfileInt(kSettings, "DebugLog", 0) == 1;
    const std::string stored = p.GetProfileString(kSettings, "CurrentDir", "");
    // The working directory is read before the chdir below, so a relative stored folder resolves
    // against the directory that is current when loading begins.
    app.m_strCurrentDir = DataFolderFromProfile(stored, WorkingDirectory());
    // Relative names of files opened later resolve in the data folder; a folder that is gone is no error.
    if (!stored.empty()) {
        const int failed = ::chdir(app.m_strCurrentDir.c_str());
        (void)failed;
    }
    app.m_strDefaultFileName = p.GetProfileString(kSettings, "Default file name", "Profile");
    app.m_nScale = p.GetProfileInt(kSettings, "scale", 0);
    LoadVelocity(p, app);
    app.m_nIfaceIndex = ClampToInt16(p.GetProfileInt(kSettings, "Iface_index", 0));
    // colorscale defaults to 11000, which loads as gain 11.
    app.m_display.SetGain(GainFromColorScale(p.GetProfileInt(kSettings, "colorscale", kColorScaleDefault)));
    app.m_bContrastVisible = ReadFlag(p, "contrast_control_visible", 0);
    app.m_bNavigatorVisible = ReadFlag(p, "chn_manager_visible", 1);
    app.m_bTraceInfoVisible = ReadFlag(p, "trace_info_visible", 0);
    app.m_bEnableCuCheck = ReadFlag(p, "enable_cu_check", 1);
    app.m_nTagInterval = p.GetProfileInt(kSettings, "taginterval", 10);
    // The multiplier is saved for other programs but every start begins at 10.
    app.m_nTagMultiplier = kTagMultiplierAtStart;
}

void LoadGpsSettings(const ProfileStore& p, CGPSPort& gps) {
    gps.m_nComPort = p.GetProfileInt(kGpsSettings, "Comm. Port", 0);
    gps.m_strDevice = p.GetProfileString(kGpsSettings, "Comm. Device", "");
    gps.m_nProtocol = p.GetProfileInt(kGpsSettings, "Protocol", 1);
    gps.m_nBaudRate = p.GetProfileInt(kGpsSettings, "Baudrate", 5);
    gps.m_nByteSize = p.GetProfileInt(kGpsSettings, "Number of bits", 2);
    gps.m_nParity = p.GetProfileInt(kGpsSettings, "Parity", 2);
    gps.m_nStopBits = p.GetProfileInt(kGpsSettings, "Stop bit", 0);
    gps.m_nOutputFormat = p.GetProfileInt(kGpsSettings, "Output format", 0);
    gps.m_bLogWanted = p.GetProfileInt(kGpsSettings, "Log GPS On/Off", 0) != 0;
    // Enable receives the log flag only after every port field has been read.
    gps.Enable(gps.m_bLogWanted);
}

bool SaveAppSettings(ProfileStore& p, const CAppState& app, const CGPSPort& gps) {
    // Every write below, the GPS section included, goes into this batch, and the function returns
    // only the outer Commit's result.
    ProfileStore::WriteBatch batch(p);
    p.WriteProfileString(kSettings, "CurrentDir", app.m_strCurrentDir);
    p.WriteProfileString(kSettings, "Default file name", app.m_strDefaultFileName);
    p.WriteProfileInt(kSettings, "scale", app.m_nScale);
    p.WriteProfileBinary(kSettings, "velocity", FloatBytes(app.m_fVelocity));
    p.WriteProfileInt(kSettings, "Iface_index", app.m_nIfaceIndex);
    // The gain is stored multiplied by 1000, the form that GainFromColorScale divides back.
    p.WriteProfileInt(kSettings, "colorscale", app.m_display.m_nGain * 1000);
    p.WriteProfileInt(kSettings, "contrast_control_visible", app.m_bContrastVisible ? 1 : 0);
    p.WriteProfileInt(kSettings, "chn_manager_visible", app.m_bNavigatorVisible ? 1 : 0);
    p.WriteProfileInt(kSettings, "trace_info_visible", app.m_bTraceInfoVisible ? 1 : 0);
    p.WriteProfileInt(kSettings, "enable_cu_check", app.m_bEnableCuCheck ? 1 : 0);
    p.WriteProfileInt(kSettings, "taginterval", app.m_nTagInterval);
    p.WriteProfileInt(kSettings, "tagmultiplier", app.m_nTagMultiplier);
    SaveGpsSettings(p, gps);
    return batch.Commit();
}

bool SaveGpsSettings(ProfileStore& p, const CGPSPort& gps) {
    // When called on its own, the GPS section gets a batch of its own and returns that batch's
    // Commit result.
    ProfileStore::WriteBatch batch(p);
    p.WriteProfileInt(kGpsSettings, "Comm. Port", gps.m_nComPort);
    p.WriteProfileString(kGpsSettings, "Comm. Device", gps.m_strDevice);
    p.WriteProfileInt(kGpsSettings, "Protocol", gps.m_nProtocol);
    p.WriteProfileInt(kGpsSettings, "Baudrate", gps.m_nBaudRate);
    p.WriteProfileInt(kGpsSettings, "Number of bits", gps.m_nByteSize);
    p.WriteProfileInt(kGpsSettings, "Parity", gps.m_nParity);
    p.WriteProfileInt(kGpsSettings, "Stop bit", gps.m_nStopBits);
    p.WriteProfileInt(kGpsSettings, "Log GPS On/Off", gps.m_bLogWanted ? 1 : 0);
    p.WriteProfileInt(kGpsSettings, "Output format", gps.m_nOutputFormat);
    return batch.Commit();
}

}  // namespace gpr

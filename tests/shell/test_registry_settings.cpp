// The operator's settings in the profile: what a load makes of each value (absent, clamped, malformed),
// the order and single persist of a save, the working directory, the GPS port, and round trips through
// the real INI file.
// The simulator's headers (through the fixture) come before Qt's.
#include "sim_app_fixture.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "memory_profile_store.h"
#include "model/app_state.h"
#include "model/logger.h"
#include "platform/paths.h"
#include "positioning/gps_port.h"
#include "shell/registry_settings.h"
#include "temp_dir.h"

using namespace gpr;
using gpr::test::ReadFileBytes;
using gpr::test::TempDir;
namespace fs = std::filesystem;

namespace {

// The working directory is restored after each test, and the application's log goes into the
// temporary folder. Loads go through an in-memory store whose writes and persists are recorded.
struct RegistrySettings : ::testing::Test {
    gpr::test::KeepWorkingDirectory cwd;
    TempDir dir;
    // Initialised after dir because members are built in declaration order, so dir.Path() already
    // exists when MakeApp runs.
    std::unique_ptr<CAppState> app = MakeApp();
    CGPSPort gps;
    MemoryProfileStore store;

    std::unique_ptr<CAppState> MakeApp() {
        CAppState::Setup s;
        s.logBaseFolder = dir.Path() + "/state";
        return std::make_unique<CAppState>(s);
    }
    void Load() { LoadAppSettings(store, *app, gps); }
    // Loads set the global debug-log flag, so it is switched off again after every test.
    void TearDown() override { g_bDebugLog = false; }
};

// The float's bits as four little-endian bytes, the form a binary velocity entry takes.
std::vector<uint8_t> Bytes(float f) {
    uint32_t b = 0;
    std::memcpy(&b, &f, 4);
    return {uint8_t(b), uint8_t(b >> 8), uint8_t(b >> 16), uint8_t(b >> 24)};
}

}  // namespace

TEST_F(RegistrySettings, AnEmptyStoreGivesTheDefaultsAndOpensNothing) {
    // Values other than the defaults are set first, so only the load can have put the defaults
    // back.
    app->m_display.SetGain(3);
    app->m_fVelocity = 5.0f;
    g_bDebugLog = true;
    Load();
    // An absent DebugLog switches the log off even when it was on before the load.
    EXPECT_FALSE(g_bDebugLog);
    EXPECT_EQ(app->m_strCurrentDir, DocumentsFolder() + "/");
    EXPECT_EQ(fs::current_path(), cwd.old);  // left unchanged
    EXPECT_EQ(app->m_strDefaultFileName, "Profile");
    EXPECT_EQ(app->m_nScale, 0);
    EXPECT_EQ(app->m_fVelocity, 100.0f);
    EXPECT_EQ(app->m_nIfaceIndex, 0);
    EXPECT_EQ(app->m_display.m_nGain, 11);
    EXPECT_FALSE(app->m_bContrastVisible);
    EXPECT_TRUE(app->m_bNavigatorVisible);
    EXPECT_FALSE(app->m_bTraceInfoVisible);
    EXPECT_TRUE(app->m_bEnableCuCheck);
    EXPECT_EQ(app->m_nTagInterval, 10);
    EXPECT_EQ(app->m_nTagMultiplier, 10);
    EXPECT_EQ(gps.m_nComPort, 0);
    EXPECT_EQ(gps.m_strDevice, "");
    EXPECT_EQ(gps.m_nProtocol, 1);
    EXPECT_EQ(gps.m_nBaudRate, 5);
    EXPECT_EQ(gps.m_nByteSize, 2);
    EXPECT_EQ(gps.m_nParity, 2);
    EXPECT_EQ(gps.m_nStopBits, 0);
    EXPECT_EQ(gps.m_nOutputFormat, 0);
    EXPECT_FALSE(gps.IsOpen());
    EXPECT_TRUE(store.writes.empty());  // a load writes nothing
}

TEST_F(RegistrySettings, OnlyDebugLogOneSwitchesTheLogOnAndItIsNeverWritten) {
    // The value 1 switches the log on; 2, 0 and -1 leave it off.
    for (auto [value, on] : {std::pair{2, false}, {1, true}, {0, false}, {-1, false}}) {
        store.WriteProfileInt("settings", "DebugLog", value);
        Load();
        EXPECT_EQ(g_bDebugLog.load(), on) << value;
    }
    // Save writes no DebugLog entry, so the one deleted here stays absent.
    store.DeleteEntry("settings", "DebugLog");
    SaveAppSettings(store, *app, gps);
    EXPECT_FALSE(store.HasEntry("settings", "DebugLog"));
}

TEST_F(RegistrySettings, ColorScaleIsReadUnsignedAndClampedOnce) {
    struct Case {
        std::string stored;
        int gain;
    };
    // The stored value divided by 1000 is clamped to 1..50: 11999 gives 11, 999 gives 1, 50999
    // gives 50. It is read unsigned, so -5 and -2147483648 become huge values and end at 50, while
    // "junk" ends at 1.
    const Case cases[] = {
        {"11999", 11},       {"11000", 11},      {"0", 1},       {"999", 1},        {"50999", 50},
        {"-2147483648", 50},  // 0x80000000 written as a signed 32-bit value
        {"2147483648", 50},  {"-5", 50},          {"junk", 1},    {"99999999999", 50},
    };
    IniProfileStore ini(dir.File("p.ini"));
    for (const Case& c : cases) {
        // Each case rewrites the file and reloads the same IniProfileStore object.
        std::ofstream(dir.File("p.ini")) << "[settings]\ncolorscale=" << c.stored << "\n";
        ASSERT_TRUE(ini.Load());
        LoadAppSettings(ini, *app, gps);
        EXPECT_EQ(app->m_display.m_nGain, c.gain) << c.stored;
        SaveAppSettings(store, *app, gps);
        // Save writes the gain times 1000, so the clamped value is stored: "11999" loads as 11 and
        // saves as 11000, and the next load gives 11 again.
        EXPECT_EQ(store.GetProfileInt("settings", "colorscale", -1), c.gain * 1000) << c.stored;
    }
}

TEST_F(RegistrySettings, VelocityIsCopiedOnlyFromFourBytes) {
    store.WriteProfileBinary("settings", "velocity", Bytes(0.123f));
    Load();
    EXPECT_EQ(app->m_fVelocity, 0.123f);
    // Three bytes, eight bytes or none all fall back to the default 100.
    for (const std::vector<uint8_t>& other : {std::vector<uint8_t>{1, 2, 3}, std::vector<uint8_t>(8, 0x41),
                                             std::vector<uint8_t>{}}) {
        store.WriteProfileBinary("settings", "velocity", other);
        Load();
        EXPECT_EQ(app->m_fVelocity, 100.0f) << other.size();
    }
    store.WriteProfileString("settings", "velocity", "hex:zz00aa11");  // bad hex
    Load();
    EXPECT_EQ(app->m_fVelocity, 100.0f);
    // Written as the float's little-endian bytes.
    app->m_fVelocity = 0.1f;
    SaveAppSettings(store, *app, gps);
    // 0.1f has the bits 0x3DCCCCCD; written low byte first, they give cdcccc3d.
    EXPECT_EQ(store.GetProfileString("settings", "velocity"), "hex:cdcccc3d");
}

// tagmultiplier is written but never read back, while taginterval round-trips.
TEST_F(RegistrySettings, TheMultiplierIsWrittenButEveryStartBeginsAtTen) {
    Load();
    app->m_nTagInterval = 7;
    app->m_nTagMultiplier = 25;
    SaveAppSettings(store, *app, gps);
    EXPECT_EQ(store.GetProfileInt("settings", "tagmultiplier", 0), 25);
    auto restarted = MakeApp();
    LoadAppSettings(store, *restarted, gps);
    EXPECT_EQ(restarted->m_nTagMultiplier, 10);
    EXPECT_EQ(restarted->m_nTagInterval, 7);
}

TEST_F(RegistrySettings, CurrentDirBecomesTheWorkingDirectoryWithItsSeparator) {
    // Canonical, so that the expected strings match what current_path reports when the temporary
    // folder's path contains a link.
    const std::string data = fs::canonical(dir.Path()).string() + "/data";
    fs::create_directories(data + "/sub");
    fs::current_path(data);
    struct Case {
        std::string stored, folder, cwdAfter;
    };
    // The cases run in order and each one leaves the working directory for the next. After the
    // second case it is data/sub, the missing folder leaves it there, and relative values then
    // resolve against data/sub, so "rel" becomes data/sub/rel/, with a "/" added.
    const Case cases[] = {
        {data + "/", data + "/", data},                     // existing: the directory changes
        {data + "/sub", data + "/sub/", data + "/sub"},     // no "/": added
        {data + "/gone/", data + "/gone/", data + "/sub"},  // missing: kept, no error
        {"rel", data + "/sub/rel/", data + "/sub"},         // relative: against the start-up directory
        {"sub2/x", data + "/sub/sub2/x/", data + "/sub"},
    };
    for (const Case& c : cases) {
        store.WriteProfileString("settings", "CurrentDir", c.stored);
        Load();
        EXPECT_EQ(app->m_strCurrentDir, c.folder) << c.stored;
        EXPECT_EQ(fs::current_path().string(), c.cwdAfter) << c.stored;
    }
}

TEST_F(RegistrySettings, GpsRecordingOnOpensTheStoredDeviceDuringTheLoad) {
    int master = -1, slave = -1;
    char name[256] = {};
    // A pseudo-terminal gives a device name that the port can actually open.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // Any non-zero flag, 1 or 7, opens the port, and a save writes it back as 1.
    for (int on : {1, 7}) {
        store.WriteProfileInt("GPS Settings", "Log GPS On/Off", on);
        store.WriteProfileString("GPS Settings", "Comm. Device", name);
        Load();
        EXPECT_TRUE(gps.IsOpen()) << on;
        EXPECT_EQ(gps.m_strDevice, name);
        store.writes.clear();
        SaveGpsSettings(store, gps);
        EXPECT_EQ(store.GetProfileInt("GPS Settings", "Log GPS On/Off", -1), 1);
        // Storing 0 and loading again closes the port that the previous load opened.
        store.WriteProfileInt("GPS Settings", "Log GPS On/Off", 0);
        Load();
        EXPECT_FALSE(gps.IsOpen()) << on;
    }
    SaveGpsSettings(store, gps);
    // The saved flag follows the last load, which closed the port, so 0 is written.
    EXPECT_EQ(store.GetProfileInt("GPS Settings", "Log GPS On/Off", -1), 0);
    close(master);
    close(slave);
}

TEST_F(RegistrySettings, SaveWritesInItsOrderAndPersistsOnce) {
    Load();
    store.writes.clear();
    store.persists = 0;
    EXPECT_TRUE(SaveAppSettings(store, *app, gps));
    // Settings keys first, then GPS keys, one write each.
    const std::vector<std::string> order = {
        "settings/CurrentDir",           "settings/Default file name",     "settings/scale",
        "settings/velocity",             "settings/Iface_index",           "settings/colorscale",
        "settings/contrast_control_visible", "settings/chn_manager_visible", "settings/trace_info_visible",
        "settings/enable_cu_check",      "settings/taginterval",           "settings/tagmultiplier",
        "GPS Settings/Comm. Port",       "GPS Settings/Comm. Device",      "GPS Settings/Protocol",
        "GPS Settings/Baudrate",         "GPS Settings/Number of bits",    "GPS Settings/Parity",
        "GPS Settings/Stop bit",         "GPS Settings/Log GPS On/Off",    "GPS Settings/Output format"};
    EXPECT_EQ(store.writes, order);
    EXPECT_EQ(store.persists, 1);
    // Nothing changed: the same writes, no persist at all.
    store.persists = 0;
    EXPECT_TRUE(SaveAppSettings(store, *app, gps));
    EXPECT_EQ(store.persists, 0);
}

// Values typed by the operator or sent by a remote client go through the INI file unchanged.
TEST_F(RegistrySettings, TextsWithIniCharactersRoundTripThroughTheFile) {
    const std::string path = dir.File("Drovanik.ini");
    // Folders with a newline, the INI characters = ; [ ] #, UTF-8 bytes, a backslash and a leading
    // space.
    const std::string folders[] = {"/d/line\nbreak/", "/d/a=b;c[d]#e/", "/d/\xc3\xa9t\xc3\xa9 \\x/", "/d/ lead/"};
    for (const std::string& folder : folders) {
        app->m_strCurrentDir = folder;
        app->m_strDefaultFileName = "[x]=1;\r\n# y";
        IniProfileStore out(path);
        ASSERT_TRUE(SaveAppSettings(out, *app, gps));
        IniProfileStore in(path);
        ASSERT_TRUE(in.Load());
        // The reloaded store must hold exactly what the writer held, with no extra keys or
        // sections.
        EXPECT_EQ(in.Snapshot(), out.Snapshot());
        EXPECT_EQ(in.GetProfileString("settings", "CurrentDir"), folder);
        EXPECT_EQ(in.GetProfileString("settings", "Default file name"), "[x]=1;\r\n# y");
        EXPECT_EQ(in.Snapshot().size(), 2u);  // nothing injected: two sections
    }
}

// Root writes into read-only folders, so the save runs in a child process without privileges.
TEST_F(RegistrySettings, ASaveIntoAReadOnlyFolderKeepsTheOldFile) {
    const std::string folder = dir.Path() + "/ro";
    fs::create_directories(folder);
    const std::string path = folder + "/Drovanik.ini";
    IniProfileStore ini(path);
    ASSERT_TRUE(SaveAppSettings(ini, *app, gps));
    const std::string before = ReadFileBytes(path);
    app->m_strDefaultFileName = "changed";
    // The group and others execute bits let the unprivileged child reach the folder inside.
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // The folder can be read and entered but not written, so a new file cannot be created in it.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const int saved = gpr::test::RunUnprivileged([&] { return SaveAppSettings(ini, *app, gps) ? 1 : 0; });
    // Write access is restored so the temporary folder can be removed afterwards.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(ReadFileBytes(path), before);
    // The only entry left in the folder is the INI file itself.
    EXPECT_EQ(fs::directory_iterator(folder)->path(), path);  // no temporary file left
}

// Whatever the file holds, each value ends as the file's value, its clamp or its default.
TEST_F(RegistrySettings, RandomFilesLoadOnlyFileValuesClampsOrDefaults) {
    // A fixed seed makes every round reproducible.
    std::mt19937 rng(1234);
    const char* keys[] = {"DebugLog", "CurrentDir", "Default file name", "scale", "velocity", "Iface_index",
                          "colorscale", "chn_manager_visible", "enable_cu_check", "taginterval", "garbage"};
    const char* values[] = {"", "0", "1", "-1", "2147483648", "-99999999999", "70000", "hex:0000c841",
                            "hex:00", "hex:zz", "abc", "/abs/dir", "12abc", " 5"};
    const std::string path = dir.File("fuzz.ini");
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int lines = static_cast<int>(rng() % 12);
        for (int i = 0; i < lines; ++i) {
            switch (rng() % 5) {
                case 0: text += "[settings]\n"; break;
                case 1: text += "[GPS Settings]\n"; break;
                // A random byte as the key, followed by a control character and a stray bracket.
                case 2: text += std::string(1, static_cast<char>(rng() % 256)) + "=\x01[\n"; break;
                default: text += std::string(keys[rng() % std::size(keys)]) + "=" + values[rng() % std::size(values)] + "\n";
            }
        }
        std::ofstream(path, std::ios::binary) << text;
        IniProfileStore ini(path);
        ASSERT_TRUE(ini.Load());
        // Only the settings section is loaded, so no GPS device is opened.
        LoadSettingsSection(ini, *app);
        const auto& p = ini;
        // The expected values are read back through the same store, so duplicate keys and odd
        // spellings are judged by whatever the parser kept.
        const int gainRaw = p.GetProfileInt("settings", "colorscale", 11000);
        EXPECT_EQ(app->m_display.m_nGain, GainFromColorScale(gainRaw)) << text;
        EXPECT_GE(app->m_display.m_nGain, 1);
        EXPECT_LE(app->m_display.m_nGain, 50);
        EXPECT_EQ(app->m_nIfaceIndex,
                  std::clamp(p.GetProfileInt("settings", "Iface_index", 0), INT16_MIN, INT16_MAX)) << text;
        EXPECT_EQ(app->m_strDefaultFileName, p.GetProfileString("settings", "Default file name", "Profile"));
        EXPECT_EQ(app->m_nTagInterval, p.GetProfileInt("settings", "taginterval", 10));
        EXPECT_EQ(g_bDebugLog.load(), p.GetProfileInt("settings", "DebugLog", 0) == 1);
        const auto v = p.GetProfileBinary("settings", "velocity");
        EXPECT_EQ(app->m_fVelocity, v && v->size() == 4 ? 25.0f : 100.0f) << text;  // "hex:0000c841" is 25.0
        // Whatever CurrentDir held, the folder always ends with "/".
        EXPECT_EQ(app->m_strCurrentDir.back(), '/');
        EXPECT_EQ(app->m_nTagMultiplier, 10);
    }
}

// Any values saved come back identical from the file.
TEST_F(RegistrySettings, RandomValuesSurviveSaveAndLoad) {
    std::mt19937 rng(99);
    const std::string path = dir.File("rt.ini");
    auto text = [&] {
        std::string s = "/";
        // Characters 1..255, never NUL, and each text starts with "/".
        for (int n = static_cast<int>(rng() % 20); n > 0; --n) s.push_back(static_cast<char>(1 + rng() % 255));
        return s;
    };
    for (int round = 0; round < 200; ++round) {
        // Each round starts from the same working directory, since a load may change it.
        fs::current_path(cwd.old);
        app->m_strCurrentDir = text() + "/";
        // substr(1) drops the leading "/" from the file name.
        app->m_strDefaultFileName = text().substr(1);
        app->m_nScale = static_cast<int>(rng());
        uint32_t bits = rng();
        float f = 0;
        std::memcpy(&f, &bits, 4);
        if (std::isnan(f)) f = 1.5f;  // NaN never equals itself
        app->m_fVelocity = f;
        // The value fits in 16 bits, so the clamp applied on load leaves it unchanged.
        app->m_nIfaceIndex = static_cast<int16_t>(rng());
        // A gain within 1..50 survives the divide-by-1000 and the clamp exactly.
        app->m_display.SetGain(1 + rng() % 50);
        app->m_bContrastVisible = rng() % 2;
        app->m_bNavigatorVisible = rng() % 2;
        app->m_bTraceInfoVisible = rng() % 2;
        app->m_bEnableCuCheck = rng() % 2;
        app->m_nTagInterval = static_cast<int>(rng());
        // Ports from -10 to 289, negative ones included.
        gps.m_nComPort = static_cast<int>(rng() % 300) - 10;
        gps.m_strDevice = text();
        gps.m_nProtocol = static_cast<int>(rng() % 3);
        gps.m_nOutputFormat = static_cast<int>(rng() % 6);
        IniProfileStore out(path);
        ASSERT_TRUE(SaveAppSettings(out, *app, gps));
        IniProfileStore in(path);
        ASSERT_TRUE(in.Load());
        auto back = MakeApp();
        CGPSPort gps2;
        LoadSettingsSection(in, *back);
        // The GPS section without opening anything: the saved "Log GPS On/Off" is 0.
        LoadGpsSettings(in, gps2);
        EXPECT_EQ(back->m_strCurrentDir, app->m_strCurrentDir);
        EXPECT_EQ(back->m_strDefaultFileName, app->m_strDefaultFileName);
        EXPECT_EQ(back->m_nScale, app->m_nScale);
        EXPECT_EQ(back->m_fVelocity, app->m_fVelocity);
        EXPECT_EQ(back->m_nIfaceIndex, app->m_nIfaceIndex);
        EXPECT_EQ(back->m_display.m_nGain, app->m_display.m_nGain);
        EXPECT_EQ(back->m_bContrastVisible, app->m_bContrastVisible);
        EXPECT_EQ(back->m_bNavigatorVisible, app->m_bNavigatorVisible);
        EXPECT_EQ(back->m_bTraceInfoVisible, app->m_bTraceInfoVisible);
        EXPECT_EQ(back->m_bEnableCuCheck, app->m_bEnableCuCheck);
        EXPECT_EQ(back->m_nTagInterval, app->m_nTagInterval);
        EXPECT_EQ(gps2.m_nComPort, gps.m_nComPort);
        EXPECT_EQ(gps2.m_strDevice, gps.m_strDevice);
        EXPECT_EQ(gps2.m_nProtocol, gps.m_nProtocol);
        EXPECT_EQ(gps2.m_nOutputFormat, gps.m_nOutputFormat);
        EXPECT_FALSE(gps2.IsOpen());
    }
}

// ---- through the application ----

using gpr::test::StartFixture;

// The settings saved at exit come back at the next start; the GPS port opens during the load, before the
// main frame exists.
TEST_F(StartFixture, SettingsSurviveARestartAndGpsOpensBeforeTheFrame) {
    int master = -1, slave = -1;
    char name[256] = {};
    // A pseudo-terminal stands as the GPS device, so it can be opened again at the next start.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    ASSERT_TRUE(Start(MakeSetup()));
    CAppState& st = app->AppState();
    st.m_strCurrentDir = dir.Path() + "/";
    st.m_strDefaultFileName = "site";
    st.m_display.SetGain(20);
    app->GpsPort().m_strDevice = name;
    // Logging is wanted and the port enabled, so the save at exit records the flag as on.
    app->GpsPort().m_bLogWanted = true;
    app->GpsPort().Enable(true);
    // ExitInstance writes the settings that the next Start reads.
    app->ExitInstance();
    app.reset();

    // The next start stops at the frame, which cannot be made: the settings and the port came before it.
    auto s = MakeSetup();
    s.frameResource = 999;
    EXPECT_FALSE(Start(s));
    EXPECT_EQ(app->MainFrame(), nullptr);
    // The port opened during the settings load even though Start then failed.
    EXPECT_TRUE(app->GpsPort().IsOpen());
    EXPECT_EQ(app->AppState().m_strCurrentDir, dir.Path() + "/");
    EXPECT_EQ(app->AppState().m_strDefaultFileName, "site");
    EXPECT_EQ(app->AppState().m_display.m_nGain, 20);
    app->ExitInstance();
    app.reset();
    close(master);
    close(slave);
}


// Configuration files that are FIFOs or links to endless devices: start-up neither blocks nor runs out of
// memory; it refuses them, starts with the defaults and the usual message, and the exit replaces them with
// regular files.
#include "sim_app_fixture.h"  // first: the simulator's headers come before Qt's

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "model/app_state.h"
#include "model/display_settings.h"

using namespace gpr;
using namespace gpr::test;

TEST_F(StartFixture, SpecialConfigurationFilesAreRefusedAndTheDefaultsApply) {
    namespace fs = std::filesystem;
    const std::string home = dir.Path() + "/home";
    const std::string config = dir.Path() + "/config";
    const std::string data = dir.Path() + "/appdata";
    for (const std::string& d : {home, config, data}) fs::create_directories(d);
    ScopedEnv homeEnv("HOME", home);
    struct Special {
        std::string path;
        const char* linkTo;  // null: a FIFO without a writer
    };
    const Special specials[] = {
        {data + "/palette", nullptr},
        {data + "/last_used_param", nullptr},
        {data + "/global_settings", "/dev/zero"},
        {data + "/preset_param", "/dev/zero"},
        {data + "/wheel_presets", nullptr},
        {config + "/user-dirs.dirs", "/dev/urandom"},
        {profile, nullptr},
    };
    for (const Special& s : specials) {
        if (s.linkTo)
            ASSERT_EQ(::symlink(s.linkTo, s.path.c_str()), 0) << s.path;
        else
            ASSERT_EQ(::mkfifo(s.path.c_str(), 0600), 0) << s.path;
    }

    ASSERT_TRUE(Start(MakeSetup()));
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), IDS_PALETTE_READ_ERROR), 1);
    CAppState& st = app->AppState();
    EXPECT_EQ(st.m_strCurrentDir, home + "/");  // no documents folder read: the home folder
    for (int i = 0; i < CDisplaySettings::kColors; ++i)
        ASSERT_EQ(st.m_display.m_colors[i], static_cast<uint32_t>(i) * 0x040404u) << i;  // the grey ramp
    EXPECT_EQ(st.m_measParams.PresetCount(), 1);  // the default preset
    EXPECT_EQ(app->ExitInstance(), 0);
    app.reset();

    // Saved at exit as regular files in place of the special ones; nothing was written into a device.
    for (const Special& s : specials) {
        // user-dirs.dirs is not the program's to write; the profile is written only when a value changes.
        if (s.path == config + "/user-dirs.dirs" || s.path == profile) continue;
        EXPECT_EQ(fs::symlink_status(s.path).type(), fs::file_type::regular) << s.path;
    }
}

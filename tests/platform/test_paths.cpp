/*
 * Checks the platform path helpers with HOME and the XDG variables pointed into a temporary
 * folder, restored afterwards by ScopedEnv. It covers where the data, log, profile and Documents
 * folders resolve, and that JoinPath puts exactly one separator between its parts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "temp_dir.h"

using namespace gpr;
using gpr::test::ScopedEnv;
using gpr::test::TempDir;

TEST(Paths, FollowXdgVariablesAndCreateTheDataFolder) {
    TempDir home;
    ScopedEnv h("HOME", home.Path());
    ScopedEnv c("XDG_CONFIG_HOME", home.File("cfg"));
    ScopedEnv s("XDG_STATE_HOME", home.File("state"));
    // AppDataFolder also creates the folder it returns.
    EXPECT_EQ(AppDataFolder(), home.File("cfg/Drovanik"));
    EXPECT_TRUE(std::filesystem::is_directory(home.File("cfg/Drovanik")));
    EXPECT_EQ(LogFolder(), home.File("state/Drovanik/log"));
    EXPECT_EQ(ProfileFolder(), home.File("cfg/Quenra Brantiq"));
    // Documents: HOME without Documents, then ~/Documents, then user-dirs.dirs.
    EXPECT_EQ(DocumentsFolder(), home.Path());
    std::filesystem::create_directory(home.File("Documents"));
    EXPECT_EQ(DocumentsFolder(), home.File("Documents"));
    std::filesystem::create_directory(home.File("Dokumente"));
    // user-dirs.dirs is read from XDG_CONFIG_HOME, and its $HOME is expanded.
    std::ofstream(home.File("cfg/user-dirs.dirs")) << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    EXPECT_EQ(DocumentsFolder(), home.File("Dokumente"));
}

TEST(Paths, JoinUsesExactlyOneSeparator) {
    EXPECT_EQ(JoinPath("/data", "a.rd3"), "/data/a.rd3");
    EXPECT_EQ(JoinPath("/data/", "a.rd3"), "/data/a.rd3");
    // Repeated trailing and leading slashes collapse to one.
    EXPECT_EQ(JoinPath("/data//", "/a.rd3"), "/data/a.rd3");
    EXPECT_EQ(JoinPath("/", "a"), "/a");
    EXPECT_FALSE(ExecutableFolder().empty());
}

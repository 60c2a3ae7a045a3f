#pragma once
// The application object started in a temporary home: its own profile, application-data and log
// folders, no window shown, and message boxes recorded instead of shown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/dk_rx5_app.h"
#include "shell/main_frame.h"
#include "temp_dir.h"

namespace gpr::test {

struct AppFixture : ::testing::Test {
    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.Path() + "/config"};
    ScopedEnv state{"XDG_STATE_HOME", dir.Path() + "/state"};
    std::string profile = dir.Path() + "/profile.ini";
    std::unique_ptr<CDK_RX5App> app;
    std::vector<uint32_t> boxes;  // string ids of the message boxes shown

    void SetUp() override {
        app = std::make_unique<CDK_RX5App>(
            CDK_RX5App::Setup{profile, false, dir.Path() + "/appdata", dir.Path() + "/state"});
        app->Notices().SetBoxRunner([this](const Notice& n, QWidget*) {
            boxes.push_back(n.stringId);
            return Answer::Ok;
        });
        ASSERT_TRUE(app->InitInstance());
    }
    void TearDown() override {
        if (app) {
            app->ExitInstance();
            app.reset();
        }
    }
    CommandUi& Ui() { return *app->MainFrame()->Ui(); }
};

}  // namespace gpr::test

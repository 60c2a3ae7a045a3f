#pragma once
// A state record for tests without the program: its settings and log folders inside a temporary folder,
// and its settings files loaded only when the test asks (m_measParams.LoadFiles()).
#include <memory>

#include "model/app_state.h"
#include "temp_dir.h"

namespace gpr::test {

inline std::unique_ptr<CAppState> MakeTestAppState(const TempDir& dir) {
    CAppState::Setup s;
    s.appDataFolder = dir.Path() + "/appdata";
    s.logBaseFolder = dir.Path() + "/state";
    s.deferSettingsFiles = true;
    return std::make_unique<CAppState>(s);
}

}  // namespace gpr::test

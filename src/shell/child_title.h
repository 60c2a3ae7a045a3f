#pragma once
// The title of a radargram window: the file it shows, and the slot, channel and antenna preset it
// records, or that a stored file is viewed.
#include <string>

namespace gpr {

class CAppState;

// name: the ".rd3" name without folder (empty before the first file); preset: the antenna preset's name.
// Names are put in as they are, so a "%" in them shows as typed.
std::string ChildFrameTitle(const std::string& name, bool viewOnly, bool slottedUnit, int slot, int channel,
                            const std::string& preset);

// The same for the current slot and channel of the state record.
std::string ChildFrameTitle(const CAppState& app, bool slottedUnit);

}  // namespace gpr

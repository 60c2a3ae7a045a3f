#pragma once
#include "platform/profile_store.h"

namespace gpr {

// The profile in memory only: nothing is persisted.
class MemoryProfileStore : public ProfileStore {};

}  // namespace gpr

#pragma once
// What a list handle stands for, shared by the library's functions and its editor.
#include <mutex>

#include "filters/filter_chain.h"

struct FilterListImpl {
    gpr::filters::Chain chain;
};

namespace gpr::filters {

// The list behind a handle that FilterListCreate returned and FilterListDestroy has not ended; null for 0
// or any other value. The lists are used from one thread; the registry itself is safe from any.
FilterListImpl* LiveList(FilterListHandle handle);

}  // namespace gpr::filters

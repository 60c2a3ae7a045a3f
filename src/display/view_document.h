#pragma once
// What the radargram view needs from its document. The application's document implements it; tests use a
// small fake.
#include "display/vec2f.h"

namespace gpr {

class CFilterList;

class CViewDocument {
public:
    virtual ~CViewDocument() = default;
    // Value units per trace (x) and per sample (y) of the current slot and channel.
    virtual Vec2f GetScaleFactors() const = 0;

    bool m_bTraceWindow = false;          // the trace window beside the radargram is shown
    bool m_bFiltersOn = false;            // the filter list is applied to the drawn traces
    CFilterList* m_pFilterList = nullptr; // null while the document has none
};

}  // namespace gpr

#pragma once
// One printed page of the current channel's radargram: its traces filtered as one block and drawn in strips
// of 100 through a 16-bit bitmap, scaled so that a trace's samples fill the page height less the margins,
// framed by the axes at the device's resolution. Reads the program through the view's seams, so tests print
// onto an image.
#include <QRect>

#include <cstdint>
#include <string>

#include "display/print_layout.h"
#include "display/view_document.h"
#include "display/view_state.h"

class QPainter;

namespace gpr {

// The layout of a page of w x h device pixels for the current channel (its trace count read under the
// trace-data lock).
PrintLayout PrintLayoutFor(CViewState& state, int w, int h);

// What a page prints: the document's filter list applied to its traces (stride samples, count traces), or
// the traces as stored when the filters are off or the document has no list.
// The header (radPath) is read here, outside the trace-data lock.
void FilterPrintPage(const CViewDocument& doc, const std::string& radPath, const int16_t* raw, int16_t* filtered,
                      int samples, int traces);

// Prints page p (from 1) into page, a rectangle of device pixels. A page past the last, or a channel
// without traces or samples, prints nothing.
void PrintRadargramPage(QPainter& dc, const QRect& page, int p, CViewState& state, CViewDocument& doc);

}  // namespace gpr

#pragma once
// A combined protocol in two steps, so that its pages can be laid out away from the
// user-interface thread while its source runs go on taking passings: takeProtocolLayout
// copies, on that thread, what the protocol reads of its runs and its event; the layout it
// returns builds the rows from that copy and lays them out, reading nothing else.
// TComplexProtocol::makeReport is the two at once. Model code: no Qt.

#include "reports/TemplatePaint.h"

class TComplexProtocol;

namespace reports {

// Copies the protocol's settings, the laps and values of its source runs as they are now, and
// the event's texts and registry. The layout may run on any thread, with that thread's
// metrics, one call at a time; it reads the template there and throws as printProtocol does
// (TTemplateMissing, TTemplateError).
TLayout takeProtocolLayout(const TComplexProtocol& protocol);

}  // namespace reports

#pragma once
// The run results report in two steps, so that its pages can be laid out away from the
// user-interface thread while the run goes on taking passings: takeResultsLayout copies, on
// that thread, everything the report reads of the run and its event; the layout it returns
// reads only that copy and its own document. TRun::printResults is the two at once. Model
// code: no Qt.

#include "reports/TemplatePaint.h"

class TRun;

namespace reports {

// Reads the run's template (TTemplateMissing without a usable one) and copies the run's
// rows, the texts of the template's field keys, the lap cards and the comments as they are
// now. The layout may run on any thread, with that thread's metrics, once or more; it throws
// TTemplateError for a bad number in the template.
TLayout takeResultsLayout(const TRun& run);

}  // namespace reports

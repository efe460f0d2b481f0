#pragma once
// The mouse editing rules of the designer as plain functions: the page point of a device
// point, the handle zones of the selected element and the edit of one drag step.

#include <optional>

#include "platform/TCanvas.h"

class TPrintElement;

// The handle shapes; crDefault is no handle (a press picks, a drag moves).
enum class TSheetCursor { crDefault, crSizeNWSE, crSizeNESW, crSizeNS, crSizeWE };

// The side of the handle zones, inside the element's rectangle, page units.
constexpr int HANDLE_SIZE = 200;

// trunc((x - offsetX) / scale), trunc((y - offsetY) / scale), held within int.
platform::TPoint pagePoint(int x, int y, int offsetX, int offsetY, float scale);

// The zone under the page point: its cursor and whether it moves the left or top edge
// (1) or the right or bottom one (0); resizeFromStart -1 (leave it) outside every zone.
struct THandleZone {
  TSheetCursor cursor = TSheetCursor::crDefault;
  int resizeFromStart = -1;
};
THandleZone handleZone(const TPrintElement& element, int px, int py);

// One drag step of dx, dy page units with the handle held. A resize that would shrink a side
// below HANDLE_SIZE (or a side already smaller) stops that side there, and takes only the
// part of the step along it that brought it there; the other side takes its whole step.
// Returns the step taken, to be added to the drag's mouse position, or none when the step is
// refused (the element keeps its rectangle): it would take the element wholly off the sheet,
// or a value would leave int.
std::optional<platform::TPoint> applyDragStep(TPrintElement& element, TSheetCursor cursor, int resizeFromStart, int dx,
                                              int dy, int pageWidth, int pageHeight);

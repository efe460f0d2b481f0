#pragma once
// The run log's list: an editable list whose unselected rows take their colours from a
// 32-bit type word the owner gives per row (the entry's flags word), with per-cell colours
// on top. The column whose Tag is COL_HIT_LAP_TIME is the lap cell with colours of its own;
// columns 0 and 1 are the "first cells". A new leading lap draws a line over its row, a
// deleted entry is struck through. Colours: kqt::runRowColours.
//
//   lvRun->OnGetItemType = [this](int row, std::uint32_t& dataType) { dataType = hit(row)->flags; };
//   lvRun->OnGetSubItemColor = [this](int row, int column, std::uint32_t& bk, std::uint32_t& text) {
//     ... // column is 1-based here; leave a colour at kNoCellColour to keep the row's
//   };

#include <cstdint>
#include <functional>

#include "controls/TEditableListView.h"
#include "core/RunFlags.h"

// A cell colour left unset by OnGetSubItemColor.
inline constexpr std::uint32_t kNoCellColour = 0xFFFFFFFF;

class TRunListView : public TEditableListView {
  Q_OBJECT

 public:
  explicit TRunListView(QWidget* parent = nullptr);
  ~TRunListView() override;

  // The row's type word, preset to 0.
  std::function<void(int itemIndex, std::uint32_t& dataType)> OnGetItemType;
  // One cell's colours (TColor), both preset to kNoCellColour; subItemIndex is the column
  // number (1 for the first sub-item).
  std::function<void(int itemIndex, int subItemIndex, std::uint32_t& bkColor, std::uint32_t& textColor)>
      OnGetSubItemColor;

 protected:
  void DrawItem(QPainter& painter, const TListItem& item, const QRect& rowRect, bool selected,
                int selectedCount) override;
};

// Where everything on the configuration panel sits, in pixels of its 465 x 497 picture. The
// picture generator draws the panel's boxes and buttons from these rectangles and PanelCfg puts
// its controls into them, so the two always agree.
#ifndef KESTRELON_CONFIG_PANEL_CFG_LAYOUT_H
#define KESTRELON_CONFIG_PANEL_CFG_LAYOUT_H

#include <QMargins>
#include <QRect>

namespace kestrelon::config::panel_cfg_layout {

constexpr int Width = 465;   // 6975 twips
constexpr int Height = 497;  // 7455 twips

constexpr QRect Header(0, 0, Width, 56);
constexpr QRect Emblem(12, 8, 34, 40);
constexpr QRect Wordmark(54, 8, 220, 26);
constexpr QRect Tagline(55, 34, 220, 14);

// The left column: four boxes, each a heading over its links.
constexpr int ColumnLeft = 8;
constexpr int ColumnWidth = 138;
constexpr int BoxHeadingHeight = 22;
constexpr int LinkHeight = 18;
constexpr int LinkIndent = 10;
constexpr int LinkRightMargin = 4;
// A heading sits this far in from its box's sides and from its top and bottom.
constexpr int HeadingInsetX = 8;
constexpr int HeadingInsetY = 2;
constexpr int BoxPadding = 6;
constexpr int BoxGap = 8;
constexpr int FirstBoxTop = 64;
constexpr int BoxLinkCounts[] = {5, 4, 2, 2};

constexpr int BoxHeight(int links) { return BoxHeadingHeight + links * LinkHeight + BoxPadding; }
constexpr QRect ColumnBox(int box) {
  int top = FirstBoxTop;
  for (int i = 0; i < box; ++i) top += BoxHeight(BoxLinkCounts[i]) + BoxGap;
  return QRect(ColumnLeft, top, ColumnWidth, BoxHeight(BoxLinkCounts[box]));
}
constexpr QRect ColumnHeading(int box) {
  const QRect frame = ColumnBox(box);
  return QRect(frame.left() + HeadingInsetX, frame.top() + HeadingInsetY,
               frame.width() - 2 * HeadingInsetX, BoxHeadingHeight - 2 * HeadingInsetY);
}
// The place of the `row`th entry under a box's heading.
constexpr QRect ColumnEntry(int box, int row) {
  const QRect frame = ColumnBox(box);
  return QRect(frame.left() + LinkIndent, frame.top() + BoxHeadingHeight + row * LinkHeight,
               frame.width() - LinkIndent - LinkRightMargin, LinkHeight);
}

// Inside a page: its rows, the option boxes and what stands in them.
constexpr QMargins PageMargins(3, 2, 3, 6);
constexpr int PageSpacing = 6;
constexpr QMargins OptionBoxMargins(4, 4, 2, 4);
constexpr int OptionBoxSpacing = 1;
constexpr int RowGroupGap = 6;       // sets a line apart from the rows above it in its box
constexpr int CheckIndent = 18;      // a check box under the one that switches it
constexpr int OptionLinkGap = 8;     // between an option and the link to its page
constexpr int TypesNoteIndent = 22;  // Label34, under the option texts

// The clear space between a caption and the value beside it.
constexpr int CaptionValueGap = 10;

constexpr QRect Title(152, 64, 305, 34);   // Label4
constexpr QRect Page(152, 104, 305, 353);  // every page: 2280,1560 twips, 4575 x 5295

// The bottom row: Label3, Label2 and Label1 on their button pictures.
constexpr QRect DefaultButton(152, 463, 98, 28);
constexpr QRect CancelButton(255, 463, 99, 28);
constexpr QRect SaveButton(359, 463, 98, 28);
constexpr QRect VersionNote(8, 463, 138, 28);

}  // namespace kestrelon::config::panel_cfg_layout

#endif

// Where everything on the applier's window sits, in pixels of its 312 x 145 client area
// (4680 x 2175 twips): the title, the three component rows, the activity line and the four
// rules that set them apart.
#ifndef KESTRELON_UPDATE_FORM1_LAYOUT_H
#define KESTRELON_UPDATE_FORM1_LAYOUT_H

#include <QRect>

namespace kestrelon::update::form1_layout {

constexpr int Width = 312;   // 4680 twips
constexpr int Height = 145;  // 2175 twips
constexpr int Margin = 10;
constexpr int InnerWidth = Width - 2 * Margin;

// The bright green rules above and below the title and the activity line, one pixel thick.
constexpr int RuleTops[] = {6, 34, 102, 132};
constexpr QRect Rule(int top) { return QRect(Margin, top, InnerWidth, 1); }

constexpr QRect Title(Margin, 10, InnerWidth, 20);  // Label1

// The component rows: the task on the left, what was found staged for it beside it.
constexpr int FirstRowTop = 42;
constexpr int RowStep = 18;
constexpr int RowHeight = 16;
constexpr int TaskLeft = Margin + 6;
constexpr int TaskWidth = 108;
constexpr int StatusLeft = TaskLeft + TaskWidth;
constexpr QRect TaskRow(int row) {  // Label2 to Label4
  return QRect(TaskLeft, FirstRowTop + row * RowStep, TaskWidth, RowHeight);
}
constexpr QRect StatusRow(int row) {  // Label5 to Label7
  return QRect(StatusLeft, FirstRowTop + row * RowStep, Width - Margin - StatusLeft, RowHeight);
}

constexpr QRect Activity(Margin, 108, InnerWidth, 20);  // Label8

}  // namespace kestrelon::update::form1_layout

#endif

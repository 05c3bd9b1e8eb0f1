// Where everything on the scan panel sits, in pixels of the panel's 480 x 364 picture. The
// picture generator draws the panel's frames from these rectangles and PanelScan puts its
// labels into them, so the two always agree.
#ifndef KESTRELON_APP_GUI_PANEL_SCAN_LAYOUT_H
#define KESTRELON_APP_GUI_PANEL_SCAN_LAYOUT_H

#include <QPoint>
#include <QRect>

namespace kestrelon::gui::panel_layout {

constexpr int Width = 480;
constexpr int Height = 364;      // 5460 twips
constexpr int TitleHeight = 14;  // 210 twips: what a rolled-up panel keeps

constexpr QRect TitleStrip(0, 0, Width, TitleHeight);
constexpr QRect StatusLine(24, 0, 380, TitleHeight);  // Label2
constexpr QRect RollUpButton(438, 1, 18, 12);         // Label3
constexpr QRect CloseButton(458, 1, 18, 12);          // Label1

constexpr QRect Emblem(14, 20, 46, 56);
constexpr QRect Wordmark(68, 20, 200, 34);
constexpr QRect Tagline(70, 54, 200, 14);
// Right of the wordmark: the scan type on up to two lines, the state below it.
constexpr int HeadlineLeft = Wordmark.right() + 5;
constexpr QRect ScanTypeLine(HeadlineLeft, 20, 470 - HeadlineLeft, 32);  // Label24
constexpr QRect StateLine(HeadlineLeft, 54, 470 - HeadlineLeft, 18);     // Label15

constexpr QRect IntroBox(8, 84, 464, 38);
constexpr QRect IntroText(16, 87, 450, 33);  // Label33

constexpr QRect ScopeBox(8, 126, 148, 156);
constexpr QPoint SweepCentre(82, 176);  // (1230, 2640) twips
constexpr int SweepRadius = 45;         // 670 twips
constexpr int ScanLineLeft = 12;
constexpr int ScanLineRight = 152;
constexpr QRect StatusPicture(62, 232, 40, 40);  // picScan, picRuntime, picArchiv

constexpr QRect InfoBox(164, 126, 308, 78);
constexpr int InfoCaptionLeft = 172;
constexpr int InfoCaptionWidth = 64;
constexpr int InfoValueLeft = 238;
constexpr int InfoValueWidth = 228;
constexpr int InfoFirstRow = 130;
constexpr int InfoRowHeight = 18;
constexpr int InfoRows = 4;
constexpr int RowHeight = 15;

constexpr QRect MeterBox(164, 210, 308, 32);     // Live1
constexpr QRect StartButton(164, 248, 150, 32);  // Label4
constexpr QRect StopButton(322, 248, 150, 32);   // Label23

// The counter table: three columns, each of rows of a caption and its count. A count stands
// right-aligned in a field that holds the counters' widest value (2147483647, ten digits) in the
// table's lettering, and each caption in the field left of it, one gap apart, so no count runs
// into its caption. The columns are as wide as their longest caption needs.
constexpr QRect TableBox(8, 288, 464, 50);
constexpr int TableFirstRow = 291;
constexpr int CountWidth = 64;  // the ten digits in bold, as the infections' count shows them
constexpr int CaptionCountGap = 4;
constexpr int TableColumnLeft[] = {12, 150, 319};
constexpr int TableColumnRight[] = {142, 311, 468};
constexpr int FirstDivider = 146;   // Line2, Line7
constexpr int SecondDivider = 315;  // Line3, Line6

constexpr QRect FooterBox(8, 342, 464, 18);
constexpr QRect TotalCaption(14, FooterBox.top(), 100, FooterBox.height());   // Label35
constexpr QRect TotalValue(114, FooterBox.top(), 110, FooterBox.height());    // labelTotal
constexpr QRect SpeedCaption(236, FooterBox.top(), 128, FooterBox.height());  // Label36
constexpr QRect SpeedValue(364, FooterBox.top(), 104, FooterBox.height());    // labelSpeed

}  // namespace kestrelon::gui::panel_layout

#endif

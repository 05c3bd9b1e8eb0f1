// Where everything on the live-update window sits, in pixels of its 361 x 385 client area
// (5415 x 5775 twips). The picture generator draws the window's pictures to these sizes.
#ifndef KESTRELON_CONFIG_LIVE_UPDATE_FRM_UPDATE_LAYOUT_H
#define KESTRELON_CONFIG_LIVE_UPDATE_FRM_UPDATE_LAYOUT_H

#include <QRect>

namespace kestrelon::live_update::update_layout {

constexpr int Width = 361;
constexpr int Height = 385;

constexpr QRect Banner(0, 0, Width, 64);   // Image1
constexpr QRect Title(58, 6, 297, 52);     // Label10
constexpr QRect StepLine(8, 72, 345, 18);  // Label3
constexpr int RowCaptionLeft = 28;
constexpr int RowCaptionWidth = 132;
constexpr int RowValueLeft = 162;
constexpr int RowValueWidth = 128;
constexpr int FirstRowTop = 96;
constexpr int RowHeight = 18;
constexpr QRect DownloadPicture(298, 94, 48, 48);  // Image2
constexpr QRect Progress(28, 154, 305, 16);        // ProgressBar1
constexpr QRect Percent(28, 172, 305, 16);         // Label12

constexpr int GridHeaderTop = 200;
constexpr int GridFirstRowTop = 220;
constexpr int InstalledLeft = 162;
constexpr int AvailableLeft = 252;
constexpr int GridColumnWidth = 90;

constexpr QRect StatisticBox(28, 284, 305, 20);    // Check1
constexpr QRect Globe(28, 318, 48, 48);            // Image3
constexpr QRect ConnectButton(104, 326, 170, 32);  // Image4 with Label11 on it

}  // namespace kestrelon::live_update::update_layout

#endif

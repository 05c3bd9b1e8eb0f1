// Where everything on the assistant's bubble sits, in pixels of its 299 x 355 picture. The
// picture generator draws the bubble from these rectangles and Bubble puts its controls into
// them, so the two always agree.
#ifndef KESTRELON_CONFIG_BUBBLE_LAYOUT_H
#define KESTRELON_CONFIG_BUBBLE_LAYOUT_H

#include <QPoint>
#include <QRect>

namespace kestrelon::config::bubble_layout {

constexpr int Width = 299;   // 4485 twips
constexpr int Height = 355;  // 5325 twips

// The speech bubble itself and its tail, which points at the assistant below it.
constexpr QRect Body(1, 1, 214, 168);
constexpr int BodyRadius = 14;
constexpr QPoint TailStart(150, 168);
constexpr QPoint TailEnd(190, 168);
constexpr QPoint TailTip(236, 226);

constexpr QRect Title(8, 8, 193, 17);         // Label1: 120,120 twips
constexpr int TitleLineY = 24;                // Line1: y 360 twips
constexpr int TitleLineRight = 208;           // x 3120 twips
constexpr QRect Text(8, 32, 193, 81);         // Label2: 120,480 twips
constexpr QRect Picture(56, 64, 97, 90);      // affe: 840,960 twips
constexpr QRect NoButton(8, 124, 88, 24);     // Image2 and labelNo: 120,1860 twips
constexpr QRect YesButton(104, 124, 88, 24);  // Image1 and labelYes: 1560,1860 twips

// The assistant, and the pod that carries the two close spots beside it.
constexpr QRect Figure(236, 214, 60, 72);
constexpr QRect Pod(196, 250, 41, 92);
constexpr QRect KeepSpot(200, 256, 33, 33);   // Label4: 3000,3840 twips
constexpr QRect CloseSpot(200, 304, 33, 33);  // Label3: 3000,4560 twips

}  // namespace kestrelon::config::bubble_layout

#endif

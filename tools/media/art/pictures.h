// The program's pictures: the splash and the scan panel with their masks, the panel's three
// status pictures, the drag-scan window's drop target and the virus dialog's warning sign.
#ifndef KESTRELON_TOOLS_MEDIA_ART_PICTURES_H
#define KESTRELON_TOOLS_MEDIA_ART_PICTURES_H

#include <QImage>

namespace kestrelon::art {

inline constexpr int SplashWidth = 455;   // 6825 twips
inline constexpr int SplashHeight = 450;  // 6750 twips

QImage SplashPicture();
QImage SplashMask();
QImage PanelPicture();
QImage PanelMask();

enum class StatusPicture { Scan, Runtime, Archive };
QImage StatusPictureImage(StatusPicture which);

QImage DropTarget();
QImage WarningSign();

}  // namespace kestrelon::art

#endif

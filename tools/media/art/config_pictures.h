// The configuration panel's pictures: its background, the file-type tree's three state
// images, and the pictures of the web and about pages.
#ifndef KESTRELON_TOOLS_MEDIA_ART_CONFIG_PICTURES_H
#define KESTRELON_TOOLS_MEDIA_ART_CONFIG_PICTURES_H

#include <QImage>

namespace kestrelon::art {

QImage ConfigPanelPicture();

enum class TreeState { None, Some, All };
QImage TreeStateImage(TreeState state);  // 14 x 14

enum class WebPicture { Homepage, Forum };
QImage WebPageImage(WebPicture which);
QImage AboutPicture();

}  // namespace kestrelon::art

#endif

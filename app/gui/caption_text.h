// The text a label shows for a caption as the windows were designed: "&&" stands for one "&".
#ifndef KESTRELON_APP_GUI_CAPTION_TEXT_H
#define KESTRELON_APP_GUI_CAPTION_TEXT_H

#include <QString>

namespace kestrelon::gui {

inline QString ShownCaption(const char* caption) {
  return QString::fromUtf8(caption).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

}  // namespace kestrelon::gui

#endif

// The text a label shows for a caption as the windows were designed: "&&" stands for one "&".
#ifndef KESTRELON_UI_WIDGETS_CAPTION_TEXT_H
#define KESTRELON_UI_WIDGETS_CAPTION_TEXT_H

#include <QString>

namespace kestrelon::ui {

inline QString ShownCaption(const char* caption) {
  return QString::fromUtf8(caption).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

}  // namespace kestrelon::ui

#endif

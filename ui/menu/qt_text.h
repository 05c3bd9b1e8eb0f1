// The engine's texts (UTF-8 bytes) as Qt strings.
#ifndef KESTRELON_UI_MENU_QT_TEXT_H
#define KESTRELON_UI_MENU_QT_TEXT_H

#include <QString>
#include <string_view>

namespace kestrelon::ui {

inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace kestrelon::ui

#endif

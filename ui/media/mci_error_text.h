// The texts of the command layer's answer codes.
#ifndef KESTRELON_UI_MEDIA_MCI_ERROR_TEXT_H
#define KESTRELON_UI_MEDIA_MCI_ERROR_TEXT_H

#include <QString>
#include <cstdint>
#include <optional>

namespace kestrelon::ui {

// The text of an answer code; nullopt for a code without one.
std::optional<QString> MciErrorText(uint32_t code);

}  // namespace kestrelon::ui

#endif

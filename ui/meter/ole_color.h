// Colours as the controls store them (meter/system_color.h) turned into Qt colours: a system
// colour index is played by the palette role of one table, the same for every control and the
// menu engine.
#ifndef KESTRELON_UI_METER_OLE_COLOR_H
#define KESTRELON_UI_METER_OLE_COLOR_H

#include <QColor>
#include <QPalette>
#include <cstdint>

#include "system_color.h"

namespace kestrelon::ui {

QColor OleColorToQColor(uint32_t color, const QPalette& palette);

// The palette colour that plays a system colour index.
QColor SystemQColor(SystemColorIndex index, const QPalette& palette);

}  // namespace kestrelon::ui

#endif

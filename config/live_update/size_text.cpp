#include "size_text.h"

#include <QLocale>

namespace kestrelon::live_update {

QString KilobyteText(double kilobytes, const char* unit) {
  QLocale locale;
  // "#,##0.00" groups its digits even where the locale's own numbers would not.
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return locale.toString(kilobytes, 'f', 2) + ' ' + QLatin1String(unit);
}

}  // namespace kestrelon::live_update

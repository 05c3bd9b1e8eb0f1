/*
 * Maps a target to a URL and asks the desktop to open it.
 */
#include "shell_open.h"

#include <QDesktopServices>

namespace kestrelon::ui {

QUrl ShellTarget(const QString& target) {
  const QUrl url(target, QUrl::StrictMode);
  // Other schemes and strings failing strict parsing become local file paths.
  if (url.isValid() && (url.scheme() == "http" || url.scheme() == "https")) return url;
  return QUrl::fromLocalFile(target);
}

void ShellOpen(const QString& target, int16_t /*windowState*/) {
  QDesktopServices::openUrl(ShellTarget(target));
}

}  // namespace kestrelon::ui

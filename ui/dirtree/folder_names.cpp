#include "folder_names.h"

#include <QFile>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kestrelon::ui {

QString ProperCase(const QString& text) {
  QString out = text.toLower();
  bool wordStart = true;
  for (QChar& c : out) {
    if (wordStart) c = c.toUpper();
    wordStart = (c == QLatin1Char(' '));
  }
  return out;
}

std::vector<Subfolder> ListSubfolders(const QByteArray& folder) {
  namespace fs = std::filesystem;
  std::vector<Subfolder> found;
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder.toStdString()), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    // symlink_status: a link to a folder is a link, never walked into.
    if (!fs::is_directory(it->symlink_status(typeError)) || typeError) continue;
    const std::filesystem::path file = it->path().filename();
    const std::string& bytes = file.native();
    if (bytes.empty() || bytes.front() == '.') continue;
    const QByteArray name(bytes.data(), static_cast<qsizetype>(bytes.size()));
    found.push_back({name, ProperCase(QFile::decodeName(name))});
  }
  // A folder that breaks off mid-listing counts as unreadable: it is listed again next time.
  if (ec) return {};
  std::stable_sort(found.begin(), found.end(), [](const Subfolder& a, const Subfolder& b) {
    return QString::compare(a.shown, b.shown, Qt::CaseInsensitive) < 0;
  });
  return found;
}

}  // namespace kestrelon::ui

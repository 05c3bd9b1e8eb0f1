/*
 * Reads the statistic file from the program folder, parses it into names and sends one GET request
 * for each, with the URL built by VirusStatisticUrl. The file is removed only after every request
 * succeeded. Any read, parse or request failure returns early and leaves it in place.
 */
#include "virus_statistic.h"

#include <QUrl>
#include <cstdio>

#include "app/core/file_bytes.h"
#include "app/core/support_address.h"
#include "http_client.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"
#include "virus_statistic_file.h"

namespace kestrelon::live_update {

std::string VirusStatisticUrl(const std::string& virusName) {
  return SupportBaseUrl() + "/kesvirus.php?virname=" +
         QUrl::toPercentEncoding(QByteArray::fromStdString(virusName)).toStdString();
}

bool SendVirusStatistic(HttpClient& client) {
  const std::string path = ProgramFolder() + files::VirusStatisticFile;
  // Ten names of a line each; a file much longer than that is not the scan's.
  const auto text = ReadWholeFile(path, 64 * 1024);
  if (!text) return false;
  const auto names = ParseVirusStatistic(*text);
  if (!names) return false;
  for (const std::string& name : *names) {
    if (!client.Get(VirusStatisticUrl(name), client.Limits().maxSmallBytes).ok) return false;
  }
  // std::remove returns 0 on success, so a delete that fails also gives false, even after every
  // name went out.
  return std::remove(path.c_str()) == 0;
}

}  // namespace kestrelon::live_update

// The found-virus statistic: the names in KESTRELON.KVT go to the support server, one request a
// name, and the file is deleted once every one of them went through.
#ifndef KESTRELON_CONFIG_LIVE_UPDATE_VIRUS_STATISTIC_H
#define KESTRELON_CONFIG_LIVE_UPDATE_VIRUS_STATISTIC_H

#include <string>

namespace kestrelon::live_update {

class HttpClient;

// The request address for one name: the name's bytes percent-encoded as a query value.
std::string VirusStatisticUrl(const std::string& virusName);

// Sends and deletes the program folder's KESTRELON.KVT. Without the file nothing is sent. A file
// that cannot be read or is not in its form, and any request that fails, keep it, so every
// name goes again at the next live update; replies are not looked at. True when the file was
// sent and deleted.
bool SendVirusStatistic(HttpClient& client);

}  // namespace kestrelon::live_update

#endif

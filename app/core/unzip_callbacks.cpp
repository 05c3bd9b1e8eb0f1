#include "unzip_callbacks.h"

#include <string_view>

#include "reports.h"
#include "scan_services.h"

namespace kestrelon {

UnzipModuleState& UnzipModule() {
  static UnzipModuleState state;
  return state;
}

void ClearArchiveMembers() {
  auto& members = UnzipModule().members;
  members.clear();
  members.reserve(100);
}

void ReportSkippedMember(const std::string& reason, const std::string& storedName) {
  WriteHtmlReportLine(HtmlReport::Archpack, ScanSkippedLabel,
                      reason + " " + UnzipModule().archivePath + "->" + storedName);
}

void ReportNestedArchive(const std::string& path) {
  const UnzipModuleState& module = UnzipModule();
  if (module.memberInScan.empty()) {
    WriteHtmlReportLine(HtmlReport::Archpack, ScanSkippedLabel,
                        std::string(NestedArchiveText) + " " + path);
    return;
  }
  ReportSkippedMember(NestedArchiveText, module.memberInScan);
}

void UnzipListCallback(const UnzipMember* member) {
  if (member == nullptr || member->Name == nullptr) return;
  // A folder entry is told by the whole stored name: one cut short just after a "/" is a file's.
  const std::string_view stored(member->Name);
  if (!stored.empty() && stored.back() == '/') return;
  const std::string name(stored.substr(0, MaxListedNameLength));
  // The size is compared as the full 64-bit number: a ZIP64 member cannot wrap below the limit.
  if (member->UncompressedSize > MaxArchiveMemberSize) {
    ReportSkippedMember(TooLargeText, name);
    return;
  }
  UnzipModule().members.push_back({member->Index, name});
}

int32_t UnzipPrintCallback(const char* text, uint32_t length) {
  if (text != nullptr) UnzipModule().messageBuffer.append(text, length);
  return 0;
}

int32_t UnzipPasswordCallback(char*, int32_t, const char*, const char*) {
  WriteHtmlReportLine(HtmlReport::Archpack, ScanSkippedLabel, PasswordProtectedText);
  return 1;
}

int32_t UnzipReplaceCallback(const char* fileName) {
  const std::string text = std::string("Overwrite ") + (fileName ? fileName : "") + "?";
  switch (Services().messages->Show(text, DefaultMessageTitle, MessageButtons::YesNoCancel)) {
    case MessageAnswer::Yes: return ReplaceOverwrite;
    case MessageAnswer::Cancel: return ReplaceNone;
    default: return ReplaceSkip;
  }
}

int32_t UnzipServiceCallback(const char*, uint64_t) { return 0; }

}  // namespace kestrelon

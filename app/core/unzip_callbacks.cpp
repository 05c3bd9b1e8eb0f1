#include "unzip_callbacks.h"

#include <string_view>

#include "reports.h"
#include "scan_services.h"
#include "scan_warnings.h"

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

namespace {

std::string MemberShownName(const std::string& storedName) {
  return UnzipModule().archivePath + "->" + storedName;
}

}  // namespace

void ReportSkippedMember(const std::string& reason, const std::string& storedName) {
  const std::string member = MemberShownName(storedName);
  WriteHtmlReportLine(HtmlReport::Archpack, ScanSkippedLabel, reason + " " + member);
  ReportFileNotScanned(member, reason);
}

// The nested archive's own bytes are scanned, so this is no warning: archives are opened one
// level deep by design.
void ReportNestedArchive(const std::string& path) {
  const UnzipModuleState& module = UnzipModule();
  const std::string shown =
      module.memberInScan.empty() ? path : MemberShownName(module.memberInScan);
  WriteHtmlReportLine(HtmlReport::Archpack, ScanSkippedLabel,
                      std::string(NestedArchiveText) + " " + shown);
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

int32_t UnzipPasswordCallback(char*, int32_t, const char*, const char* memberName) {
  // Named as the member's other lines name it, by its listed name.
  const std::string_view name = memberName != nullptr ? memberName : "";
  ReportSkippedMember(PasswordProtectedText, std::string(name.substr(0, MaxListedNameLength)));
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

#include "installer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "installed_versions.h"
#include "platform/posix_file.h"
#include "platform/program_files.h"
#include "platform/update_signature.h"

namespace kestrelon::update {
namespace {

namespace fs = std::filesystem;
namespace sig = update_signature;

std::string ErrorText(int error) { return std::strerror(error); }

ComponentResult Refused(InstallOutcome outcome, std::string why) {
  return {outcome, std::move(why)};
}

ComponentResult Failed(const std::string& what, int error) {
  return {InstallOutcome::ReplaceFailed, what + " (" + ErrorText(error) + ")"};
}

// Why a staged file could not be opened to be read once.
std::string UnreadableStagedFile(int error) {
  if (error == ELOOP) return "the staged file is a link";
  if (error == EINVAL) return "the staged file is not a regular file";
  return "the staged file cannot be read (" + ErrorText(error) + ")";
}

ComponentResult InstallOne(const std::string& programFolder, const Component& component,
                           const AfterCheck& afterCheck) {
  const std::string staging = StagingFolderOf(programFolder);
  const auto staged = StagedFile(staging, component);
  if (!staged) return {};
  const auto record = StagedRecord(staging, component);
  if (!record) {
    return Refused(InstallOutcome::Rejected, sig::VerdictText(sig::Verdict::RecordMissing));
  }
  // Opened once and never by its name again: a link, or a file renamed over the staged one
  // after this point, changes nothing about the bytes that are checked and installed.
  const posix::UniqueFd source = posix::OpenRegularFile(staged->c_str(), posix::Links::NoFollow);
  if (!source.valid()) return Refused(InstallOutcome::Rejected, UnreadableStagedFile(errno));

  const std::string installed = programFolder + component.installedName;
  const auto copy = posix::FileReplacement::Begin(installed);
  if (!copy) return Failed("cannot make a new file beside " + installed, errno);
  int writeError = 0;
  const auto digest = sig::StreamSha256Hex(source.get(), [&](std::string_view piece) {
    if (copy->Write(piece)) return true;
    writeError = errno;
    return false;
  });
  if (!digest) {
    const int readError = errno;
    return writeError != 0 ? Failed("cannot write a new file beside " + installed, writeError)
                           : Refused(InstallOutcome::Rejected, UnreadableStagedFile(readError));
  }

  sig::SignatureRecord signedFor;
  const sig::Verdict verdict =
      sig::VerifyDigest(*digest, *record, component.installedName,
                        programFolder + files::TrustedUpdateKey, std::nullopt, &signedFor);
  if (verdict != sig::Verdict::Verified) {
    return Refused(InstallOutcome::Rejected, sig::VerdictText(verdict));
  }
  // Signed is not enough: an older component, signed in its day, would undo a newer one.
  const int installedVersion = InstalledVersion(programFolder, component);
  if (signedFor.version < installedVersion) {
    return Refused(InstallOutcome::Older,
                   "signed for version " + std::to_string(signedFor.version) +
                       ", older than the installed version " + std::to_string(installedVersion));
  }
  if (afterCheck) afterCheck(component, *staged);

  // Downloads arrive without execute permission; the program must be startable afterwards.
  if (!copy->Commit(component.executable ? 0755 : 0644)) {
    return Failed("cannot replace " + installed, errno);
  }
  // What was staged is spent. The record goes with the component, as the one that was
  // verified: it is how the next update knows what is installed. Should it not get there, the
  // version the build shipped with stands in (a safe fallback): a record kept from before no
  // longer vouches for the new bytes.
  ::unlink(staged->c_str());
  ::unlink(record->c_str());
  std::string note;
  if (!posix::ReplaceFileAtomically(KeptRecordPath(programFolder, component),
                                    sig::FormatRecord(signedFor)))
    note = "its signature record could not be kept (" + ErrorText(errno) + ")";
  return {InstallOutcome::Installed, note, signedFor.version};
}

}  // namespace

std::string StagingFolderOf(const std::string& programFolder) {
  return programFolder + files::StagingFolder;
}

InstallReport InstallStagedComponents(const std::string& programFolder,
                                      const AfterCheck& afterCheck) {
  InstallReport report{};
  for (std::size_t i = 0; i < ComponentCount; ++i) {
    report[i] = InstallOne(programFolder, Components()[i], afterCheck);
  }
  return report;
}

bool AllInstalled(const InstallReport& report) {
  for (const ComponentResult& result : report) {
    if (result.outcome != InstallOutcome::NotStaged && result.outcome != InstallOutcome::Installed)
      return false;
  }
  return true;
}

bool RemoveStagingFolder(const std::string& programFolder) {
  std::error_code error;
  // remove() takes only an empty folder: rejected components stay for the program's start-up.
  return fs::remove(StagingFolderOf(programFolder), error) && !error;
}

}  // namespace kestrelon::update

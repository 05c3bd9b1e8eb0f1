// The road of the live update, KES_Online_Update, and the downloads it makes. The window and its
// displays are frm_update.cpp.
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <cmath>
#include <cstdio>

#include "app/core/file_bytes.h"
#include "app/core/program_state.h"
#include "app/core/reports.h"
#include "app/core/scan_services.h"
#include "app/core/support_address.h"
#include "config/assistant.h"
#include "frm_update.h"
#include "hand_over.h"
#include "platform/boundary_guard.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"
#include "platform/scoped_value.h"
#include "platform/update_signature.h"
#include "size_text.h"
#include "staged_file.h"
#include "ui/widgets/single_window.h"
#include "virus_statistic.h"

namespace kestrelon::live_update {

namespace sig = update_signature;

namespace {

constexpr char VersionFileUrl[] = "/kestrelon.ver";
constexpr char RestartMessage[] = "This program will now restart...";

std::string StagingFolder() { return ProgramFolder() + files::StagingFolder; }
std::string StagingPath(const std::string& fileName) { return StagingFolder() + "/" + fileName; }
std::string TrustedKeyPath() { return ProgramFolder() + files::TrustedUpdateKey; }

void RemoveFile(const std::string& path) { std::remove(path.c_str()); }

void ShowDownloadError(const std::string& fileName) { ShowMessage("Download Error: " + fileName); }

void RefuseDownloadsWithoutKey() {
  LogUpdateLine(std::string("ERROR: no trusted update key ") + files::TrustedUpdateKey +
                ", nothing downloaded");
  ShowMessage(std::string("The live update cannot check what it downloads: the trusted key ") +
              files::TrustedUpdateKey +
              " is missing from the program folder or is not a public key. Nothing was "
              "downloaded.");
}

void VersionInfoMissing() {
  LogUpdateLine("ERROR: can not download update info");
  ShowMessage("ERROR: Can not download version info !");
}

}  // namespace

void frmUpdate::KES_Online_Update() {
  // roadRunning_ stays true while RunRoad runs, so a call that arrives during a road returns here
  // instead of starting a second one.
  if (roadRunning_) return;
  const ui::HandlerScope road(*this);
  const ScopedValue running(roadRunning_, true);
  RunRoad();
  // Whichever return RunRoad took, any transfer still held is released here.
  download_.reset();
}

void frmUpdate::RunRoad() {
  const std::string dashes(66, '-');
  LogUpdateLine(dashes);
  LogUpdateLine("New Update Progress: " + CurrentDate() + " " + CurrentTime() + " startet");
  LogUpdateLine(dashes);
  // Downloads go only into a real folder of our own, never through a link in its place.
  if (!EnsureStagingFolder(StagingFolder())) {
    LogUpdateLine("ERROR: can not make the staging folder " + StagingFolder() +
                  ", nothing downloaded");
    ShowMessage(std::string("The live update has no place for its downloads: ") +
                files::StagingFolder +
                " in the program folder cannot be made or is not a folder. Nothing was "
                "downloaded.");
    // This return comes before any network request, so a missing staging folder costs no download.
    return;
  }
  LogUpdateLine("Downloading Version Info from " + UpdateServerHost());

  AvailableVersions versions;
  // ObtainVersions has already logged and shown its own error, so the road just ends.
  if (!ObtainVersions(versions)) return;
  ShowVersions(versions);
  const std::array<bool, 3> newer = DecideNewer(versions);

  // The user's choice on this window decides whether the found-virus names leave the machine.
  if (statisticCheck_->isChecked()) SendVirusStatistic(client_);
  // The road checks Closing() after each step that waits on the network and stops quietly when the
  // window is going away.
  if (Closing()) return;

  // The road ends here, before the key check, so a missing key is never reported when nothing
  // would be downloaded.
  if (std::none_of(newer.begin(), newer.end(), [](bool b) { return b; })) {
    config::SayNoNewerVersion();
    LogUpdateLine("*** Assistent speaks to you: Sorry but there is no new version available");
    LogUpdateLine("Update end.");
    return;
  }
  // The key is what a download is trusted by, not what tells what is newer: without it the
  // versions are shown and the statistic goes, and only the downloads are refused.
  if (!sig::TrustedKeyUsable(TrustedKeyPath())) {
    RefuseDownloadsWithoutKey();
    return;
  }
  if (State().settings.SoundUpdating != 0) {
    Services().sound->PlayWave(WaveSoundId::WaveUpdating, PlayMode::Synchronous);
  }
  // FetchComponent sets downloadBusy_ for each component, and the transfer's finished slot or
  // FailComponent clears it again.
  downloadBusy_ = false;
  // DownloadOrder is pattern, engine, program. The first failing component ends the road, so later
  // ones are not fetched and HandOverToUpdate is not reached, while earlier verified ones stay in
  // the staging folder.
  for (ComponentIndex index : DownloadOrder) {
    if (!newer[index]) continue;
    const LiveComponent& component = LiveComponents()[index];
    // The member pointer picks, for example, versions.engine for the Engine entry; that number
    // later goes into the signature check.
    if (!FetchComponent(component, versions.*component.available)) return;
  }
  HandOverToUpdate();
}

bool frmUpdate::ObtainVersions(AvailableVersions& versions) {
  // On a failed fetch the staged file is removed, so the read below finds nothing and
  // VersionInfoMissing adds its message to the download error.
  KES_Download_File(VersionFileUrl, files::StagedVersionFile);
  if (Closing()) return false;
  const std::string path = StagingPath(files::StagedVersionFile);
  const auto text = ReadWholeFile(path, client_.Limits().maxSmallBytes);
  if (!text) {
    VersionInfoMissing();
    return false;
  }
  // The staged copy is removed once read, whether or not it parses.
  RemoveFile(path);
  const auto parsed = ParseVersionFile(*text);
  if (!parsed) {
    LogUpdateLine(std::string("ERROR: ") + files::StagedVersionFile +
                  " does not hold three versions");
    VersionInfoMissing();
    return false;
  }
  versions = *parsed;
  return true;
}

void frmUpdate::ShowVersions(const AvailableVersions& versions) {
  const auto& state = State();
  // ShowOrder only orders the log lines; each label is still chosen by its ComponentIndex, so
  // every label gets its own component's text.
  for (ComponentIndex index : ShowOrder) {
    const LiveComponent& component = LiveComponents()[index];
    // For example, 108 becomes "1.0.8".
    const std::string text = VersionNumberToText(versions.*component.available);
    availableLabels_[index]->setText(QString::fromStdString(text));
    LogUpdateLine(VersionLogLine(component, text, state.*component.installedText));
  }
}

std::array<bool, 3> frmUpdate::DecideNewer(const AvailableVersions& versions) {
  std::array<bool, 3> newer{};
  for (std::size_t index = 0; index < newer.size(); ++index) {
    const LiveComponent& component = LiveComponents()[index];
    // Installed "1.0.8" gives 108, and a server offering 109 counts as newer, while an equal or
    // lower number does not. An unreadable installed text reads as 0, so any positive server
    // version counts as newer.
    newer[index] =
        VersionTextToNumber(State().*component.installedText) < versions.*component.available;
    if (newer[index]) availableLabels_[index]->setStyleSheet("color: #ff0000; font-weight: bold;");
    LogUpdateLine(DecisionLogLine(component, newer[index]));
  }
  return newer;
}

void frmUpdate::KES_Download_File(const std::string& urlPath, const std::string& fileName) {
  const FetchResult fetched =
      client_.Get(UpdateBaseUrl() + urlPath, client_.Limits().maxSmallBytes);
  if (Closing()) return;
  const std::string path = StagingPath(fileName);
  // An empty body counts as a failure. The file at the path is removed so that a copy left by an
  // earlier road is not read as this one.
  if (!fetched.ok || fetched.body.isEmpty()) {
    RemoveFile(path);
    LogUpdateLine("ERROR: can not download " + fileName + ": " +
                  (fetched.ok ? std::string("empty body") : fetched.failure));
    ShowDownloadError(fileName);
    return;
  }
  // A failed write is only logged; WriteStagedFile leaves no file behind, so ObtainVersions then
  // reports the version info as missing.
  if (!WriteStagedFile(path, fetched.body.toStdString())) {
    LogUpdateLine("ERROR: can not write " + path);
  }
}

int32_t frmUpdate::GetRemoteFileSize(const std::string& url) {
  const SizeAnswer answer = client_.Head(url);
  if (!answer.ok) {
    if (!Closing()) ShowMessage("File Size Error");
    return -1;
  }
  // A length that does not fit 31 bits is shown as unknown: the progress maximum stays sound.
  const auto size = answer.contentLength ? ContentLengthValue(*answer.contentLength) : std::nullopt;
  // A zero length is also treated as unknown; the caller shows "Unknown" for every -1.
  if (!size || *size == 0 || *size > static_cast<uint64_t>(INT32_MAX)) return -1;
  return static_cast<int32_t>(*size);
}

void frmUpdate::StartFileDownload(const std::string& urlPath, const std::string& fileName) {
  const std::string url = UpdateBaseUrl() + urlPath;
  // The path is set before any early return, so FailComponent removes the right file even when no
  // transfer was started.
  downloadTargetPath_ = StagingPath(fileName);
  download_.reset();
  progressBar_->setValue(0);
  percentLabel_->setText("0%");
  const int32_t size = GetRemoteFileSize(url);
  if (Closing()) return;
  if (size > 0) {
    const double kilobytes = static_cast<double>(size) / 1024;
    sizeValue_->setText(KilobyteText(kilobytes));
    // The bar counts kilobytes: 5,000 bytes is 4.88 KB, giving a maximum of 5. The floor of 1
    // keeps a file under 512 bytes from getting a maximum of 0.
    progressBar_->setMaximum(std::max(1, static_cast<int>(std::lround(kilobytes))));
  } else {
    sizeValue_->setText("Unknown");
  }
  auto target = StagedFile::Create(downloadTargetPath_);
  // download_ was reset above and stays empty, which FetchComponent reports as "can not create".
  if (!target) return;
  download_ = client_.StartDownload(url, std::move(target));
  connect(download_.get(), &Transfer::progressed, this,
          GuardedSlot("frmUpdate::OnDownloadProgress", this, &frmUpdate::OnDownloadProgress));
  connect(download_.get(), &Transfer::finished, this,
          GuardedSlot("frmUpdate: download finished", [this] { downloadBusy_ = false; }));
}

void frmUpdate::OnDownloadProgress(qint64 received) {
  const int maximum = progressBar_->maximum();
  // Bytes are turned into kilobytes and clamped to the bar's maximum, which matters when the size
  // was unknown or more arrives than was announced. For example, 2,560 bytes is 2.5, which llround
  // makes 3; with a maximum of 5 that shows 60%.
  const auto value = static_cast<int>(
      std::min<int64_t>(std::llround(static_cast<double>(received) / 1024), maximum));
  progressBar_->setValue(value);
  const auto percent = std::lround(value * 100.0 / std::max(1, maximum));
  percentLabel_->setText(QString::number(percent) + '%');
}

bool frmUpdate::FetchComponent(const LiveComponent& component, int16_t version) {
  stepLabel_->setText(component.downloadingText);
  downloadBusy_ = true;
  StartFileDownload(component.urlPath, component.stagedName);
  // The size request may have let the window start closing before the transfer is made.
  if (Closing()) {
    FailComponent(component, "cancelled");
    return false;
  }
  if (!download_) {
    FailComponent(component, "can not create " + downloadTargetPath_);
    return false;
  }
  client_.Await(*download_);
  if (!download_->Succeeded()) {
    FailComponent(component, download_->Failure());
    return false;
  }
  // The transfer is released here, but downloadTargetPath_ still names the staged file that the
  // record is checked against.
  download_.reset();
  return StageSignatureRecord(component, version);
}

bool frmUpdate::StageSignatureRecord(const LiveComponent& component, int16_t version) {
  const std::string recordPath = downloadTargetPath_ + sig::RecordSuffix;
  const FetchResult record = client_.Get(UpdateBaseUrl() + component.urlPath + sig::RecordSuffix,
                                         static_cast<int64_t>(sig::MaxRecordSize));
  if (Closing()) {
    FailComponent(component, "cancelled");
    return false;
  }
  if (!record.ok || record.body.isEmpty()) {
    FailComponent(component, std::string(sig::VerdictText(sig::Verdict::RecordMissing)) + " (" +
                                 (record.ok ? "empty body" : record.failure) + ")");
    return false;
  }
  if (!WriteStagedFile(recordPath, record.body.toStdString())) {
    FailComponent(component, "can not write " + recordPath);
    return false;
  }
  // The staged file, its record, the installed name it must be signed for, the trusted key and the
  // version from the version file all go into the check. Any verdict other than Verified fails the
  // component.
  const sig::Verdict verdict = sig::VerifyComponent(
      downloadTargetPath_, recordPath, component.installedName, TrustedKeyPath(), version);
  if (verdict != sig::Verdict::Verified) {
    FailComponent(component, sig::VerdictText(verdict));
    return false;
  }
  return true;
}

// Called both before and after a complete download, including after a failed signature check, so
// it always removes both the component and its record.
void frmUpdate::FailComponent(const LiveComponent& component, std::string why) {
  downloadBusy_ = false;
  download_.reset();
  // Nothing unverified is left for Update to find.
  RemoveFile(downloadTargetPath_);
  RemoveFile(downloadTargetPath_ + sig::RecordSuffix);
  LogUpdateLine(std::string("ERROR: can not download ") + component.stagedName + ": " + why);
  // While the window is closing only the log line is written, with no message box.
  if (!Closing()) ShowDownloadError(component.stagedName);
}

void frmUpdate::HandOverToUpdate() {
  Services().messages->Show(RestartMessage, DefaultMessageTitle, MessageButtons::OkInformation);
  HandOver& handOver = ProgramHandOver();
  // If Update cannot be started, the verified files stay staged and the program keeps running.
  if (!handOver.startUpdate()) {
    const std::string update = ProgramFolder() + files::UpdateBinary;
    LogUpdateLine("ERROR: can not start " + update);
    ShowMessage("Update could not be started (" + update +
                "). Kestrelon keeps running; the downloaded files are removed at its next start.");
    return;
  }
  // The program is ended only after Update has been started.
  handOver.endProgram();
}

}  // namespace kestrelon::live_update

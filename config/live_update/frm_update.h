// frmUpdate: the live-update window. It shows the installed and the available versions and the
// progress of each download; its "Connect to Server" link runs the road of KES_Online_Update
// once per opening: version file, comparison, found-virus statistic, the signed downloads into
// the staging folder and the hand-over to Update.
#ifndef KESTRELON_CONFIG_LIVE_UPDATE_FRM_UPDATE_H
#define KESTRELON_CONFIG_LIVE_UPDATE_FRM_UPDATE_H

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "http_client.h"
#include "live_components.h"
#include "version_file.h"

class QCheckBox;
class QLabel;
class QProgressBar;

namespace kestrelon::ui {
class HotLabel;
}

namespace kestrelon::live_update {

class frmUpdate : public QWidget {
  Q_OBJECT

 public:
  static constexpr char Caption[] = "Kestrelon AniVirus RealTime Update Manager";
  static constexpr int SpeedTickMs = 1000;

  // Shows the one window modeless, loading it first when it is not open, and brings it
  // forward (ui::BringForward): also from minimised.
  static frmUpdate* ShowWindow();
  static frmUpdate* Instance();

  // Loads the window (not shown). Tests give it short time-outs and small limits.
  explicit frmUpdate(TransferLimits limits = {});
  ~frmUpdate() override;

  // Label11: disables itself for the rest of the window's life, then runs the road.
  void OnConnectClicked();

  // The road. Returns when no hand-over takes place; on hand-over the program ends.
  void KES_Online_Update();
  // Fetches UpdateBaseUrl + urlPath into the staging folder as fileName; the caller looks for
  // the file. An empty or failed response leaves no file and says "Download Error: ...".
  void KES_Download_File(const std::string& urlPath, const std::string& fileName);
  // Asks the size, prepares the progress display and starts the download; returns at once.
  void StartFileDownload(const std::string& urlPath, const std::string& fileName);
  // The announced size in bytes, or -1 when it is unknown.
  int32_t GetRemoteFileSize(const std::string& url);
  // The bytes of the running download so far; 0 between downloads.
  int64_t ReceivedByteCount() const;

  // Timer1: the received kilobytes and the speed since the previous tick; while a request waits
  // for the server, how long it has waited.
  void OnSpeedTick();

  bool DownloadBusy() const { return downloadBusy_; }

  // The window's requests (tests end one that waits for a silent server through it).
  HttpClient& Client() { return client_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void RunRoad();
  bool ObtainVersions(AvailableVersions& versions);
  void ShowVersions(const AvailableVersions& versions);
  std::array<bool, 3> DecideNewer(const AvailableVersions& versions);
  bool FetchComponent(const LiveComponent& component, int16_t version);
  bool StageSignatureRecord(const LiveComponent& component, int16_t version);
  void FailComponent(const LiveComponent& component, std::string why);
  void HandOverToUpdate();
  void OnDownloadProgress(qint64 received);
  // A request began or ended its wait for the server's answer (HttpClient's WaitObserver).
  void OnServerWait(bool waiting);
  // True once the window was closed or the program began to end: the road then ends without
  // another word.
  bool Closing() const { return closing_ || client_.ProgramEnding(); }

  HttpClient client_;
  std::unique_ptr<Transfer> download_;
  std::string downloadTargetPath_;  // DownloadTargetPath
  bool downloadBusy_ = false;       // DownloadBusy
  bool roadRunning_ = false;
  bool closing_ = false;

  QLabel* stepLabel_ = nullptr;               // Label3
  QLabel* sizeValue_ = nullptr;               // Label7
  QLabel* receivedValue_ = nullptr;           // Label9
  QLabel* speedValue_ = nullptr;              // Label8
  QProgressBar* progressBar_ = nullptr;       // ProgressBar1
  QLabel* percentLabel_ = nullptr;            // Label12
  std::array<QLabel*, 3> installedLabels_{};  // Label16, Label19, Label20
  std::array<QLabel*, 3> availableLabels_{};  // Label21, Label22, Label23
  QCheckBox* statisticCheck_ = nullptr;       // Check1
  ui::HotLabel* connectLink_ = nullptr;       // Label11
  QTimer* speedTimer_ = nullptr;              // Timer1
  QElapsedTimer clock_;
  int64_t previousTickMs_ = 0;
  int64_t previousTickBytes_ = 0;
  bool waitingForServer_ = false;
  int64_t waitStartMs_ = 0;
  QString stepBeforeWait_;  // Label3's text, given back once the answer comes
};

}  // namespace kestrelon::live_update

#endif

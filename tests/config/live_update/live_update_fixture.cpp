/*
 * Sets up and tears down a scratch program folder for the live update tests. The constructor
 * points the program folder and the update server host at test doubles, makes a key pair whose
 * public half becomes the trusted key, resets program state to versions 1.0.8, 0.8.8 and 1.0.0,
 * and swaps the program hand-over for lambdas that only record their calls. The Offer helpers put
 * version files, components and signed records onto the loopback server, and RunRoad opens a
 * window and clicks its connect link. The readers then inspect the log, the staging folder and the
 * statistic file. The destructor closes what is open, lets pending events run and restores the
 * hand-over, the host and the services.
 */
#include "live_update_fixture.h"

#include <QLabel>
#include <filesystem>

#include "app/core/program_state.h"
#include "app/core/support_address.h"
#include "config/bubble.h"
#include "platform/boundary_guard.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"
#include "platform/update_signature.h"
#include "tests/gui/gui_test_support.h"
#include "tests/update/signing_keys.h"

namespace kestrelon::live_update {

namespace fs = std::filesystem;

// The component cap is 64 KiB and small items are capped at 4 KiB. The "over the cap" case sends
// 65 KiB and expects the log to say "more than 65536 bytes".
TransferLimits QuickLimits() {
  TransferLimits limits;
  limits.idleTimeout = std::chrono::seconds(60);
  limits.requestTimeout = std::chrono::seconds(120);
  limits.maxComponentBytes = 64 * 1024;
  limits.maxSmallBytes = 4 * 1024;
  return limits;
}

// savedHandOver_ copies the current hand-over before the constructor body replaces it, so the
// destructor can put it back.
LiveUpdateFixture::LiveUpdateFixture() : app_(testing::App()), savedHandOver_(ProgramHandOver()) {
  folder_ = testing::FreshTestFolder("program");
  // The code under test resolves program files through this folder, so the reports folder and the
  // trusted key made below are the ones it reads.
  OverrideProgramFolder(folder_);
  fs::create_directories(folder_ + files::ReportsFolder);
  const auto keys = test::MakeKeyPair(folder_ + "signer");
  privateKey_ = keys.privateKey;
  // Only the public half is moved to the trusted key name; the private half stays in privateKey_
  // for Record. Tests that delete this file exercise the road without a key.
  fs::rename(keys.publicKey, folder_ + files::TrustedUpdateKey);

  testing::ResetProgramState();
  auto& state = State();
  // Offered versions are compared against these. For example, "109,89,101" shows up in the log as
  // 1.0.9, 0.8.9 and 1.0.1, each one step above the values set here.
  state.interfaceVersionText = "1.0.8";
  state.engineVersionText = "0.8.8";
  state.patternVersionText = "1.0.0";
  recorder_.Install();
  OverrideUpdateServerHost(server_.Host());
  // The first lambda records "start update" and returns updateStarts_, which lets a test make the
  // start fail. The second lambda records "end program".
  ProgramHandOver() = {[this] {
                         handOver_.push_back("start update");
                         return updateStarts_;
                       },
                       [this] { handOver_.push_back("end program"); }};
}

LiveUpdateFixture::~LiveUpdateFixture() {
  // window_ is a QPointer, so it is null when the window has already gone away.
  if (window_) window_->close();
  if (config::Bubble* bubble = config::Bubble::Instance()) bubble->close();
  // Settle lets the pending close and deletion events run before the global state is restored.
  testing::Settle();
  ProgramHandOver() = savedHandOver_;
  OverrideUpdateServerHost(DefaultUpdateServerHost);
  ResetServices();
}

void LiveUpdateFixture::OfferVersions(const QByteArray& text) {
  testing::Scenario answer;
  answer.body = text;
  server_.Answer("GET", "/downloads/updates/kestrelon.ver", answer);
}

// The bytes go to a temporary file because SignComponent takes a path. They are signed for the
// given name and version with the given private key, and the temporary file is removed whatever
// the result. When signing fails the EXPECT marks the test failed and an empty record comes back.
QByteArray LiveUpdateFixture::Record(const QByteArray& bytes, const std::string& name, int version,
                                     const std::string& privateKey) const {
  const std::string unsigned_ = folder_ + "to-sign.bin";
  test::WriteFile(unsigned_, bytes.toStdString());
  const auto record = update_signature::SignComponent(unsigned_, name, version, privateKey);
  fs::remove(unsigned_);
  EXPECT_TRUE(record.has_value());
  return record ? QByteArray::fromStdString(update_signature::FormatRecord(*record)) : QByteArray();
}

// The component is served at its URL path, and its record at the same path plus ".sig". The record
// is signed with the fixture key for the component's installed name.
void LiveUpdateFixture::OfferComponent(ComponentIndex index, const QByteArray& bytes, int version) {
  const LiveComponent& component = LiveComponents()[index];
  const std::string path = std::string("/downloads/updates") + component.urlPath;
  server_.Offer(path, bytes);
  testing::Scenario record;
  record.body = Record(bytes, component.installedName, version, privateKey_);
  server_.Answer("GET", path + ".sig", record);
}

std::string LiveUpdateFixture::ComponentPath(ComponentIndex index) const {
  return std::string("/downloads/updates") + LiveComponents()[index].urlPath;
}

void LiveUpdateFixture::TimeOutOnceRequested(const std::string& request) {
  // Dropping any earlier watcher first means only one time-out is ever armed.
  QObject::disconnect(timeOut_);
  timeOut_ = QObject::connect(
      &server_, &testing::UpdateTestServer::requested, &server_,
      GuardedSlot<const std::string&>("test: time out", [this, request](const std::string& got) {
        if (got != request) return;
        // The connection removes itself on the first matching request, so a single request is
        // timed out.
        QObject::disconnect(timeOut_);
        // After the server's own handling of the request.
        QMetaObject::invokeMethod(&server_,
                                  GuardedSlot("test: time out now",
                                              [this] {
                                                // The window may have closed before the queued call
                                                // runs, hence the check.
                                                if (window_) window_->Client().TimeOutAll();
                                              }),
                                  Qt::QueuedConnection);
      }));
}

frmUpdate& LiveUpdateFixture::RunRoad() {
  // Closing the previous window and settling keeps a single window alive at a time.
  if (window_) window_->close();
  testing::Settle();
  window_ = new frmUpdate(QuickLimits());
  // Tests inspect the outcome as soon as this returns.
  window_->OnConnectClicked();
  return *window_;
}

std::string LiveUpdateFixture::Text(const char* control) const {
  // Finds a label in the current window by its object name, so RunRoad must have made a window
  // first.
  return window_->findChild<QLabel*>(control)->text().toStdString();
}

std::vector<std::string> LiveUpdateFixture::LogLines() const {
  const std::string text =
      testing::ReadFile(folder_ + files::ReportsFolder + "/" + files::UpdateLog);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Splits the log on CR LF. A trailing piece without CR LF fails the EXPECT below: "a\r\nb"
  // yields {"a"} and leaves start at 3 against a size of 4. An empty log yields no lines and
  // passes.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "UPDATE.TXT holds a line without CR LF";
  return lines;
}

std::set<std::string> LiveUpdateFixture::StagedFiles() const {
  std::set<std::string> names;
  std::error_code error;
  // The error_code overload turns a missing staging folder into an empty set instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator(folder_ + files::StagingFolder, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::string LiveUpdateFixture::StatisticPath() const { return folder_ + files::VirusStatisticFile; }

void LiveUpdateFixture::WriteStatistic(const std::string& text) const {
  test::WriteFile(StatisticPath(), text);
}

}  // namespace kestrelon::live_update

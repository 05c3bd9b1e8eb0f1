// The live update's road against the loopback server, in a scratch program folder with a
// throwaway trusted key, recorders for message boxes and sounds and a recorded hand-over.
#ifndef KESTRELON_TESTS_CONFIG_LIVE_UPDATE_LIVE_UPDATE_FIXTURE_H
#define KESTRELON_TESTS_CONFIG_LIVE_UPDATE_LIVE_UPDATE_FIXTURE_H

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <set>
#include <string>
#include <vector>

#include "config/live_update/frm_update.h"
#include "config/live_update/hand_over.h"
#include "config/live_update/live_components.h"
#include "tests/app/scan_test_support.h"
#include "update_test_server.h"

namespace kestrelon::live_update {

// Small caps for the cases over them. The time-outs only guard against a hang: a machine of
// any speed answers within them. A case with a silent server ends its request at once when the
// server has it (TimeOutOnceRequested), rather than race a short clock.
TransferLimits QuickLimits();

class LiveUpdateFixture : public ::testing::Test {
 protected:
  LiveUpdateFixture();
  ~LiveUpdateFixture() override;

  // The version file the server hands out.
  void OfferVersions(const QByteArray& text);
  // A component and its signature record, signed for its installed name and `version`.
  void OfferComponent(ComponentIndex index, const QByteArray& bytes, int version);
  // The record alone, as another signer or for another name or version would make it.
  QByteArray Record(const QByteArray& bytes, const std::string& name, int version,
                    const std::string& privateKey) const;
  std::string ComponentPath(ComponentIndex index) const;
  // The next time the server has `request` ("METHOD target"), the window's requests in flight
  // end as their idle time-out would: for a request the server never finishes answering.
  void TimeOutOnceRequested(const std::string& request);

  // A fresh window that runs its road through the "Connect to Server" link.
  frmUpdate& RunRoad();
  frmUpdate& Window() { return *window_; }
  std::string Text(const char* control) const;

  std::vector<std::string> LogLines() const;
  std::set<std::string> StagedFiles() const;
  void WriteStatistic(const std::string& text) const;
  std::string StatisticPath() const;

  QApplication& app_;
  testing::UpdateTestServer server_;
  testing::Recorder recorder_;
  std::string folder_;
  std::string privateKey_;
  std::vector<std::string> handOver_;
  bool updateStarts_ = true;

 private:
  HandOver savedHandOver_;
  QPointer<frmUpdate> window_;
  QMetaObject::Connection timeOut_;
};

}  // namespace kestrelon::live_update

#endif

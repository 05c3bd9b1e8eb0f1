// The live update's HTTP client against the loopback server: what counts as a complete answer,
// and that a download which fails leaves no staged file behind.
#include "config/live_update/http_client.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/live_update/staged_file.h"
#include "tests/gui/gui_test_support.h"
#include "update_test_server.h"

namespace kestrelon::live_update {
namespace {

namespace fs = std::filesystem;
using testing::Scenario;

// Small caps; time-outs that only guard against a hang, so that an answer on a machine of any
// speed comes within them.
TransferLimits ClientLimits() {
  TransferLimits limits;
  limits.idleTimeout = std::chrono::seconds(60);
  limits.requestTimeout = std::chrono::seconds(120);
  limits.maxComponentBytes = 4096;
  limits.maxSmallBytes = 1024;
  return limits;
}
// A short time-out of one kind, for a server that makes it the only way the request can end:
// one that falls silent for good, or one that trickles for longer than the whole request may.
TransferLimits ShortIdle() {
  TransferLimits limits = ClientLimits();
  limits.idleTimeout = std::chrono::milliseconds(300);
  return limits;
}
TransferLimits ShortRequest() {
  TransferLimits limits = ClientLimits();
  limits.requestTimeout = std::chrono::milliseconds(1500);
  return limits;
}

class HttpClientTest : public ::testing::Test {
 protected:
  HttpClientTest() { folder_ = testing::FreshTestFolder("http_client"); }
  std::string Url(const std::string& path) const { return "http://" + server_.Host() + path; }

  QApplication& app_ = testing::App();  // before the server and the client
  testing::UpdateTestServer server_;
  HttpClient client_{ClientLimits()};
  std::string folder_;
};

struct DownloadCase {
  const char* what;
  Scenario answer;
  const char* failure;  // the start of the reason; empty for success
  TransferLimits limits = ClientLimits();
};

Scenario Body(QByteArray bytes) {
  Scenario scenario;
  scenario.body = std::move(bytes);
  return scenario;
}
Scenario With(Scenario scenario, void (*change)(Scenario&)) {
  change(scenario);
  return scenario;
}

TEST_F(HttpClientTest, AComponentIsStagedOnlyWhenItsBodyArrivedWhole) {
  const QByteArray pattern(3000, 'p');
  const DownloadCase cases[] = {
      {"exact", Body(pattern), ""},
      {"empty", Body(""), "empty body"},
      {"404 with an HTML page",
       With(Body("<html>not here</html>"), [](Scenario& s) { s.status = 404; }), "HTTP status 404"},
      {"redirect", With(Body(""), [](Scenario& s) { s.status = 302; }), "HTTP status 302"},
      {"shorter than announced", With(Body(pattern), [](Scenario& s) { s.contentLength = "3500"; }),
       "body shorter than announced (3000 of 3500 bytes)"},
      {"no length, closed at the end",
       With(Body(pattern), [](Scenario& s) { s.lengthHeader = false; }), ""},
      {"stalls half way", With(Body(pattern), [](Scenario& s) { s.stallAfter = 1500; }),
       "timed out (no data for 300 ms)", ShortIdle()},
      {"trickles past the request time-out",
       With(Body(pattern),
            [](Scenario& s) {
              s.trickleBytes = 100;
              s.trickleMs = 100;
            }),
       "timed out (not complete within 1500 ms)", ShortRequest()},
      {"announced over the cap", With(Body(pattern), [](Scenario& s) { s.contentLength = "4097"; }),
       "announced 4097 bytes, over the limit of 4096"},
      {"over the cap without a length",
       With(Body(QByteArray(5000, 'x')), [](Scenario& s) { s.lengthHeader = false; }),
       "more than 4096 bytes"},
      {"a length of 2^64 and more",
       With(Body(pattern), [](Scenario& s) { s.contentLength = "99999999999999999999999"; }),
       "announced 18446744073709551615 bytes, over the limit of 4096"},
  };
  for (const DownloadCase& c : cases) {
    SCOPED_TRACE(c.what);
    server_.Answer("GET", "/c", c.answer);
    const std::string path = folder_ + "kestrelon.dat";
    HttpClient client(c.limits);
    auto transfer = client.StartDownload(Url("/c"), StagedFile::Create(path));
    transfer->Wait();
    ASSERT_TRUE(transfer->Finished());
    EXPECT_EQ(transfer->Failure().substr(0, std::string(c.failure).size()), c.failure);
    if (*c.failure == '\0') {
      EXPECT_TRUE(transfer->Succeeded());
      EXPECT_EQ(testing::ReadFile(path), c.answer.body.toStdString());
    } else {
      EXPECT_FALSE(transfer->Succeeded());
      EXPECT_FALSE(fs::exists(path)) << "a failed download left its partial file";
    }
  }
}

TEST_F(HttpClientTest, SmallFetchesAndSizeRequests) {
  server_.Answer("GET", "/ver", Body("108,88,101"));
  const FetchResult version = client_.Get(Url("/ver"), 1024);
  EXPECT_TRUE(version.ok);
  EXPECT_EQ(version.body, "108,88,101");
  // An empty body is a complete answer here: the caller decides what an empty one means.
  server_.Answer("GET", "/empty", Body(""));
  EXPECT_TRUE(client_.Get(Url("/empty"), 1024).ok);
  EXPECT_EQ(client_.Get(Url("/missing"), 1024).failure, "HTTP status 404");
  server_.Answer("GET", "/silent", With(Body(""), [](Scenario& s) { s.neverAnswer = true; }));
  HttpClient silentWaits(ShortIdle());
  EXPECT_EQ(silentWaits.Get(Url("/silent"), 1024).failure, "timed out (no data for 300 ms)");

  server_.Answer("HEAD", "/size", With(Body(QByteArray(300, 'x')), [](Scenario&) {}));
  const SizeAnswer size = client_.Head(Url("/size"));
  EXPECT_TRUE(size.ok);
  EXPECT_EQ(size.contentLength, QByteArray("300"));
  server_.Answer("HEAD", "/huge",
                 With(Body(""), [](Scenario& s) { s.contentLength = "4294967296"; }));
  EXPECT_EQ(client_.Head(Url("/huge")).contentLength, QByteArray("4294967296"));
  server_.Answer("HEAD", "/none", With(Body("x"), [](Scenario& s) { s.lengthHeader = false; }));
  EXPECT_EQ(client_.Head(Url("/none")).contentLength, std::nullopt);
  EXPECT_FALSE(client_.Head(Url("/missing")).ok);
}

TEST_F(HttpClientTest, ContentLengthValues) {
  EXPECT_EQ(ContentLengthValue("300"), 300u);
  EXPECT_EQ(ContentLengthValue(" 42 "), 42u);
  EXPECT_EQ(ContentLengthValue("0"), 0u);
  EXPECT_EQ(ContentLengthValue("99999999999999999999999"), UINT64_MAX);
  EXPECT_EQ(ContentLengthValue(""), std::nullopt);
  EXPECT_EQ(ContentLengthValue("-1"), std::nullopt);
  EXPECT_EQ(ContentLengthValue("12abc"), std::nullopt);
}

TEST_F(HttpClientTest, CancelAllEndsAWaitingFetchAndARunningDownload) {
  server_.Answer("GET", "/slow", With(Body(QByteArray(3000, 's')), [](Scenario& s) {
                   s.trickleBytes = 10;
                   s.trickleMs = 50;
                 }));
  const std::string path = folder_ + "kestrelon.dll";
  auto download = client_.StartDownload(Url("/slow"), StagedFile::Create(path));
  // Once the server has both requests, the download runs and the fetch waits for its body.
  int arrived = 0;
  QObject::connect(&server_, &testing::UpdateTestServer::requested, &server_,
                   [this, &arrived](const std::string&) {
                     if (++arrived != 2) return;
                     QMetaObject::invokeMethod(
                         &server_, [this] { client_.CancelAll(); }, Qt::QueuedConnection);
                   });
  const FetchResult fetch = client_.Get(Url("/slow"), 4096);
  EXPECT_EQ(fetch.failure, "cancelled");
  ASSERT_TRUE(download->Finished());
  EXPECT_EQ(download->Failure(), "cancelled");
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace kestrelon::live_update

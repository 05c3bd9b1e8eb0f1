// The road of the live update: which requests go out in which order, what lands in the staging
// folder, what the log and the message boxes say, and when the program hands over to Update.
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <filesystem>

#include "app/core/program_state.h"
#include "live_update_fixture.h"
#include "platform/program_files.h"
#include "tests/gui/gui_test_support.h"
#include "tests/update/signing_keys.h"
#include "update/installer.h"

namespace kestrelon::live_update {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Names = std::set<std::string>;

const QByteArray NewProgram = "#!/bin/sh\necho new program\n";
// Both sizes stay well under the 64 KiB component cap of QuickLimits.
const QByteArray NewLibrary(5000, 'L');
const QByteArray NewPatterns(3000, 'P');

const std::string Ver = "GET /downloads/updates/kestrelon.ver";
// The rule line that frames the log header, checked in LogAfterHeader.
const std::string Dashes(66, '-');

class OnlineUpdate : public LiveUpdateFixture {
 protected:
  // The log without its header, whose second line holds the time.
  Lines LogAfterHeader() const {
    Lines lines = LogLines();
    EXPECT_GE(lines.size(), 3u);
    // Returning early when the log is short keeps the index accesses below in range.
    if (lines.size() < 3) return lines;
    EXPECT_EQ(lines[0], Dashes);
    // rfind at position 0 tests for a prefix.
    EXPECT_EQ(lines[1].rfind("New Update Progress: ", 0), 0u) << lines[1];
    EXPECT_TRUE(lines[1].ends_with(" startet")) << lines[1];
    EXPECT_EQ(lines[2], Dashes);
    return Lines(lines.begin() + 3, lines.end());
  }
  // A newer pattern file whose body takes about a second to arrive.
  void OfferSlowPatternFile() {
    // Only the third item, 101 against the installed 1.0.0, is newer.
    OfferVersions("108,88,101");
    OfferComponent(Pattern, NewPatterns, 101);
    testing::Scenario slow;
    slow.body = NewPatterns;
    // 3000 bytes in 100-byte pieces every 30 ms makes 30 pieces, about 0.9 s.
    slow.trickleBytes = 100;
    slow.trickleMs = 30;
    server_.Answer("GET", ComponentPath(Pattern), slow);
  }
  std::vector<std::string> ComponentRequests(ComponentIndex index) const {
    const std::string path = ComponentPath(index);
    // Each component takes a size request, then its body, then its signature record, in that
    // order.
    return {"HEAD " + path, "GET " + path, "GET " + path + ".sig"};
  }
  bool Bold(const char* control) {
    auto* label = Window().findChild<QLabel*>(control);
    // Polishing applies the style first, so font and palette match what is shown. A label counts
    // as highlighted only when it is both bold and pure red.
    label->ensurePolished();
    return label->font().bold() &&
           label->palette().color(label->foregroundRole()) == QColor(255, 0, 0);
  }
};

TEST_F(OnlineUpdate, AllThreeNewerStagesEachVerifiedComponentAndHandsOver) {
  OfferVersions("109,89,101");
  OfferComponent(Program, NewProgram, 109);
  OfferComponent(Engine, NewLibrary, 89);
  OfferComponent(Pattern, NewPatterns, 101);
  WriteStatistic(" 1 \r\nW32.Alpha\r\n");
  RunRoad();

  // The asserted order is the version file, then each statistic name, then the pattern file, the
  // engine and the program.
  std::vector<std::string> expected = {Ver, "GET /support/kesvirus.php?virname=W32.Alpha"};
  for (ComponentIndex index : {Pattern, Engine, Program}) {
    for (const std::string& request : ComponentRequests(index)) expected.push_back(request);
  }
  EXPECT_EQ(server_.requests, expected);
  EXPECT_EQ(StagedFiles(), (Names{"kestrelon.dat", "kestrelon.dat.sig", "kestrelon.dll",
                                  "kestrelon.dll.sig", "kestrelon.exe", "kestrelon.exe.sig"}));
  // Once every name has been sent, the statistic file is gone.
  EXPECT_FALSE(fs::exists(StatisticPath()));
  EXPECT_EQ(LogAfterHeader(), (Lines{"Downloading Version Info from " + server_.Host(),
                                     "Update Pattern    Version: 1.0.1 (you have: 1.0.0)",
                                     "Update Interface  Version: 1.0.9 (you have: 1.0.8)",
                                     "Update ScanEngine Version: 0.8.9 (you have: 0.8.8)",
                                     "---> Interface Download: YES - new interface available",
                                     "---> ScanEngine Download: YES - new scanengine available",
                                     "---> Pattern Download: YES - new virus pattern available"}));
  EXPECT_EQ(recorder_.messages, Lines{"Kestrelon|This program will now restart..."});
  // Exactly one sound call is made on the way to the restart.
  EXPECT_EQ(recorder_.CallsStartingWith("sound"), Lines{"sound 114/0"});
  EXPECT_EQ(handOver_, (Lines{"start update", "end program"}));
  EXPECT_EQ(Text("Label21"), "1.0.9");
  EXPECT_EQ(Text("Label22"), "0.8.9");
  EXPECT_EQ(Text("Label23"), "1.0.1");
  for (const char* available : {"Label21", "Label22", "Label23"}) EXPECT_TRUE(Bold(available));
  // The step line is left on the text for the last component downloaded, the interface.
  EXPECT_EQ(Text("Label3"), "downloading new interface");

  // What was staged is what Update accepts.
  const update::InstallReport installed = update::InstallStagedComponents(folder_);
  for (const update::ComponentResult& result : installed) {
    EXPECT_EQ(result.outcome, update::InstallOutcome::Installed) << result.why;
  }
  EXPECT_EQ(testing::ReadFile(folder_ + files::PatternFile), NewPatterns.toStdString());
}

TEST_F(OnlineUpdate, NothingNewerSendsTheStatisticAndLetsTheAssistantSaySo) {
  // Items separated by CR LF are read like the comma-separated form. Each value equals what is
  // installed, so nothing is newer.
  OfferVersions("108\r\n88\r\n100\r\n");
  WriteStatistic(" 2 \r\nW32.Alpha\r\nW32.Beta\r\n");
  RunRoad();
  EXPECT_EQ(server_.requests, (Lines{Ver, "GET /support/kesvirus.php?virname=W32.Alpha",
                                     "GET /support/kesvirus.php?virname=W32.Beta"}));
  EXPECT_FALSE(fs::exists(StatisticPath()));
  EXPECT_EQ(State().assistant.AssistantTitle, "Sorry, but...");
  const Lines log = LogAfterHeader();
  ASSERT_GE(log.size(), 4u);
  // The last four lines close the log: two "no" verdicts, the assistant line and the end line.
  EXPECT_EQ(Lines(log.end() - 4, log.end()),
            (Lines{"---> ScanEngine Download: no - no new scanengine available",
                   "---> Pattern Download: no - no new virus pattern available",
                   "*** Assistent speaks to you: Sorry but there is no new version available",
                   "Update end."}));
  EXPECT_TRUE(recorder_.messages.empty());
  EXPECT_TRUE(handOver_.empty());
  EXPECT_TRUE(StagedFiles().empty());
  for (const char* available : {"Label21", "Label22", "Label23"}) EXPECT_FALSE(Bold(available));
}

TEST_F(OnlineUpdate, StatisticSwitchedOffSendsNothingAndKeepsTheFile) {
  // With the statistic off, Check1 is unticked, no statistic request goes out and the file is
  // kept.
  State().settings.LiveStatisticOff = True16;
  OfferVersions("108,88,101");
  OfferComponent(Pattern, NewPatterns, 101);
  WriteStatistic(" 1 \r\nW32.Alpha\r\n");
  frmUpdate& window = RunRoad();
  EXPECT_FALSE(window.findChild<QCheckBox*>("Check1")->isChecked());
  Lines expected = {Ver};
  for (const std::string& request : ComponentRequests(Pattern)) expected.push_back(request);
  EXPECT_EQ(server_.requests, expected);
  EXPECT_TRUE(fs::exists(StatisticPath()));
  // Only the pattern file is newer: one download, then the restart with only it staged.
  EXPECT_EQ(Text("Label3"), "downloading new pattern files");
  EXPECT_EQ(StagedFiles(), (Names{"kestrelon.dat", "kestrelon.dat.sig"}));
  EXPECT_EQ(handOver_, (Lines{"start update", "end program"}));
}

struct VersionFailure {
  const char* what;
  testing::Scenario answer;
  bool downloadError;  // "Download Error: kestrelon.ver" comes first
};

// downloadError marks the rows where the transfer itself fails (404, empty, stall), which add a
// "Download Error" box. The other rows arrive but do not parse: an HTML page, two items, or 40000,
// which is beyond 32767.
TEST_F(OnlineUpdate, AVersionFileThatCannotBeHadEndsTheRoadBeforeAnythingIsSent) {
  auto body = [](QByteArray text) {
    testing::Scenario s;
    s.body = std::move(text);
    return s;
  };
  testing::Scenario missing = body("<html>gone</html>");
  missing.status = 404;
  testing::Scenario silent;
  silent.neverAnswer = true;
  const VersionFailure cases[] = {
      {"404", missing, true},
      {"an HTML page", body("<html>\r\n<body>\r\nPlease log in\r\n</body>\r\n</html>\r\n"), false},
      {"empty", body(""), true},
      {"a stall", silent, true},
      {"too few items", body("108,88"), false},
      {"outside 16 bits", body("108,88,40000"), false},
  };
  for (const VersionFailure& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture is shared by every row, so per-row records are cleared here.
    server_.requests.clear();
    recorder_.messages.clear();
    // The statistic file must survive each row, because the road ends before any name is sent.
    WriteStatistic(" 1 \r\nW32.Alpha\r\n");
    server_.Answer("GET", "/downloads/updates/kestrelon.ver", c.answer);
    // Without this, the stall row would wait out the 60-second idle time-out.
    if (c.answer.neverAnswer) TimeOutOnceRequested(Ver);
    RunRoad();
    EXPECT_EQ(server_.requests, Lines{Ver});
    Lines messages;
    if (c.downloadError) messages.push_back("Kestrelon|Download Error: kestrelon.ver");
    messages.push_back("Kestrelon|ERROR: Can not download version info !");
    EXPECT_EQ(recorder_.messages, messages);
    EXPECT_EQ(LogLines().back(), "ERROR: can not download update info");
    EXPECT_TRUE(fs::exists(StatisticPath()));
    EXPECT_TRUE(StagedFiles().empty());
    // Label23 shows "?.?.?" when no pattern version could be read.
    EXPECT_EQ(Text("Label23"), "?.?.?");
  }
  EXPECT_TRUE(handOver_.empty());
}

struct ComponentFailure {
  const char* what;
  std::function<void()> spoil;  // changes the offered pattern file or its record
  const char* reason;           // how the log line ends (its start)
};

TEST_F(OnlineUpdate, AComponentThatFailsIsNeitherStagedNorHandedOver) {
  const std::string dat = "/downloads/updates/kestrelon.dat";
  // answer serves the good pattern bytes at path after change alters them, replacing what
  // OfferComponent set. record re-signs the same bytes under a chosen name, version or key.
  auto answer = [this](const std::string& path, void (*change)(testing::Scenario&)) {
    testing::Scenario s;
    s.body = NewPatterns;
    change(s);
    server_.Answer("GET", path, s);
  };
  auto record = [this, dat](const std::string& name, int version, const std::string& key) {
    testing::Scenario s;
    s.body = Record(NewPatterns, name, version, key);
    server_.Answer("GET", dat + ".sig", s);
  };
  // A second key pair whose private half the program does not trust.
  const std::string otherKey = test::MakeKeyPair(folder_ + "stranger").privateKey;
  const ComponentFailure cases[] = {
      {"empty body", [&] { answer(dat, [](testing::Scenario& s) { s.body.clear(); }); },
       "empty body"},
      {"404 with an HTML body",
       [&] {
         answer(dat, [](testing::Scenario& s) {
           s.status = 404;
           s.body = "<html><h1>Not Found</h1></html>";
         });
       },
       "HTTP status 404"},
      {"shorter than announced",
       [&] { answer(dat, [](testing::Scenario& s) { s.contentLength = "3100"; }); },
       "body shorter than announced"},
      {"slow past the time-out",
       [&] {
         answer(dat, [](testing::Scenario& s) {
           // 10 bytes every 100 ms would take 30 s for 3000 bytes; TimeOutOnceRequested cuts the
           // request off at once.
           s.trickleBytes = 10;
           s.trickleMs = 100;
         });
         TimeOutOnceRequested("GET " + dat);
       },
       "timed out"},
      {"over the cap",
       [&] {
         answer(dat, [](testing::Scenario& s) {
           // 65 KiB with no length header can only be caught while it arrives, against the
           // 65536-byte cap.
           s.body = QByteArray(65 * 1024, 'P');
           s.lengthHeader = false;
         });
       },
       "more than 65536 bytes"},
      {"signature record missing",
       [&] {
         answer(dat + ".sig", [](testing::Scenario& s) {
           s.status = 404;
           s.body = "<html>no</html>";
         });
       },
       "signature record missing (HTTP status 404)"},
      {"signed by another key", [&] { record(files::PatternFile, 101, otherKey); },
       "signature does not match the trusted key"},
      {"signed for another version", [&] { record(files::PatternFile, 100, privateKey_); },
       "signed for another version"},
      {"signed for another component", [&] { record(files::EngineLibrary, 101, privateKey_); },
       "signed for another component"},
      {"changed after signing", [&] { answer(dat, [](testing::Scenario& s) { s.body[0] = 'X'; }); },
       "file differs from the signed one"},
  };
  for (const ComponentFailure& c : cases) {
    SCOPED_TRACE(c.what);
    recorder_.messages.clear();
    OfferVersions("108,88,101");
    // Each row starts from a good offer and spoils exactly one part of it.
    OfferComponent(Pattern, NewPatterns, 101);
    c.spoil();
    RunRoad();
    EXPECT_EQ(recorder_.messages, Lines{"Kestrelon|Download Error: kestrelon.dat"});
    EXPECT_TRUE(StagedFiles().empty());
    const std::string last = LogLines().back();
    const std::string head = "ERROR: can not download kestrelon.dat: ";
    // Only head plus the reason is compared, so any text after the reason is allowed.
    EXPECT_EQ(last.substr(0, head.size() + std::string(c.reason).size()), head + c.reason);
    EXPECT_TRUE(handOver_.empty());
  }
}

// The pattern file is fetched and staged first. The engine's empty body fails after its HEAD and
// GET, so its record and the whole program are never requested, and without a hand-over the staged
// pattern waits.
TEST_F(OnlineUpdate, AFailedLibraryEndsTheRoadAndThePatternFileWaitsForTheNextStart) {
  OfferVersions("109,89,101");
  OfferComponent(Program, NewProgram, 109);
  OfferComponent(Pattern, NewPatterns, 101);
  OfferComponent(Engine, NewLibrary, 89);
  testing::Scenario empty;
  // A default Scenario has an empty body and replaces the engine body offered above.
  server_.Answer("GET", ComponentPath(Engine), empty);
  RunRoad();
  Lines expected = {Ver,
                    ComponentRequests(Pattern)[0],
                    ComponentRequests(Pattern)[1],
                    ComponentRequests(Pattern)[2],
                    ComponentRequests(Engine)[0],
                    ComponentRequests(Engine)[1]};
  EXPECT_EQ(server_.requests, expected);
  EXPECT_EQ(StagedFiles(), (Names{"kestrelon.dat", "kestrelon.dat.sig"}));
  EXPECT_EQ(recorder_.messages, Lines{"Kestrelon|Download Error: kestrelon.dll"});
  EXPECT_TRUE(handOver_.empty());
}

TEST_F(OnlineUpdate, StatisticNamesArePercentEncodedAndAFailedOneKeepsTheFile) {
  OfferVersions("108,88,100");
  // The names carry a blank, &, +, / and %, plus two non-ASCII bytes. Each is percent-encoded byte
  // by byte, so "A&B" becomes "A%26B" and the two bytes become %C3%BC.
  WriteStatistic(" 6 \r\nTrojan Horse\r\nA&B\r\nC+D\r\nE/F\r\n100%\r\nVir\xC3\xBCs\r\n");
  RunRoad();
  const std::string base = "GET /support/kesvirus.php?virname=";
  EXPECT_EQ(server_.requests, (Lines{Ver, base + "Trojan%20Horse", base + "A%26B", base + "C%2BD",
                                     base + "E%2FF", base + "100%25", base + "Vir%C3%BCs"}));
  EXPECT_FALSE(fs::exists(StatisticPath()));

  const std::string kept = " 3 \r\nW32.A\r\nW32.B\r\nW32.C\r\n";
  WriteStatistic(kept);
  testing::Scenario failure;
  failure.status = 500;
  // A 500 on the second name stops the sending, so W32.C is never requested and the file keeps all
  // three names as written.
  server_.Answer("GET", "/support/kesvirus.php?virname=W32.B", failure);
  server_.requests.clear();
  RunRoad();
  EXPECT_EQ(server_.requests, (Lines{Ver, base + "W32.A", base + "W32.B"}));
  EXPECT_EQ(testing::ReadFile(StatisticPath()), kept);
  // A statistic error never stops the road.
  EXPECT_EQ(State().assistant.AssistantTitle, "Sorry, but...");
}

// The key is what a download is trusted by: without it the road still learns what is newer,
// shows it and sends the statistic as ticked, and refuses only the downloads.
TEST_F(OnlineUpdate, WithoutTheTrustedKeyTheVersionsAreShownAndOnlyTheDownloadsRefused) {
  fs::remove(folder_ + files::TrustedUpdateKey);
  const std::string keyMessage =
      "Kestrelon|The live update cannot check what it downloads: the trusted key KESTRELON.PUB "
      "is missing from the program folder or is not a public key. Nothing was downloaded.";
  // Both states of the statistic box are run against the same missing key.
  for (bool ticked : {true, false}) {
    SCOPED_TRACE(ticked ? "statistic ticked" : "statistic not ticked");
    server_.requests.clear();
    recorder_.messages.clear();
    State().settings.LiveStatisticOff = ticked ? False16 : True16;
    OfferVersions("109,89,101");
    OfferComponent(Pattern, NewPatterns, 101);
    WriteStatistic(" 1 \r\nW32.Alpha\r\n");
    RunRoad();
    Lines expected = {Ver};
    if (ticked) expected.push_back("GET /support/kesvirus.php?virname=W32.Alpha");
    EXPECT_EQ(server_.requests, expected);
    // The statistic file is removed only when it was actually sent.
    EXPECT_EQ(fs::exists(StatisticPath()), !ticked);
    EXPECT_EQ(Text("Label21"), "1.0.9");
    EXPECT_EQ(Text("Label22"), "0.8.9");
    EXPECT_EQ(Text("Label23"), "1.0.1");
    for (const char* available : {"Label21", "Label22", "Label23"}) EXPECT_TRUE(Bold(available));
    EXPECT_EQ(recorder_.messages, Lines{keyMessage});
    EXPECT_EQ(LogLines().back(), "ERROR: no trusted update key KESTRELON.PUB, nothing downloaded");
    // No sound is played when the downloads are refused.
    EXPECT_TRUE(recorder_.CallsStartingWith("sound").empty());
    EXPECT_TRUE(StagedFiles().empty());
  }
  // Nothing newer needs no key at all.
  recorder_.messages.clear();
  // When the versions equal the installed ones, nothing needs the key and no box appears.
  OfferVersions("108,88,100");
  RunRoad();
  EXPECT_TRUE(recorder_.messages.empty());
  EXPECT_EQ(State().assistant.AssistantTitle, "Sorry, but...");
  EXPECT_TRUE(handOver_.empty());
}

// A server that takes each request and says nothing: from the moment a request has gone out the
// step line says that the window waits for the server, and it gets its own text back after.
TEST_F(OnlineUpdate, WhileARequestWaitsForTheServerTheStepLineSaysSo) {
  struct Case {
    const char* what;
    std::string silent;  // the request the server never answers
    const char* stepAfter;
  };
  const Case cases[] = {
      {"version file", Ver, "Download Progress Information"},
      {"statistic", "GET /support/kesvirus.php?virname=W32.Alpha", "downloading new pattern files"},
      {"size request", "HEAD " + ComponentPath(Pattern), "downloading new pattern files"},
      {"component", "GET " + ComponentPath(Pattern), "downloading new pattern files"},
      {"signature record", "GET " + ComponentPath(Pattern) + ".sig",
       "downloading new pattern files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OfferVersions("108,88,101");
    OfferComponent(Pattern, NewPatterns, 101);
    WriteStatistic(" 1 \r\nW32.Alpha\r\n");
    testing::Scenario silent;
    silent.neverAnswer = true;
    // Splits "METHOD target" at its first blank.
    const auto space = c.silent.find(' ');
    server_.Answer(c.silent.substr(0, space), c.silent.substr(space + 1), silent);
    TimeOutOnceRequested(c.silent);
    Lines seen;
    const QMetaObject::Connection watch = QObject::connect(
        &server_, &testing::UpdateTestServer::requested, [&](const std::string& request) {
          // Records the step line at the moment the server takes the silent request.
          if (request == c.silent) seen.push_back(Text("Label3"));
        });
    RunRoad();
    QObject::disconnect(watch);
    // The next rows' server answers this request again.
    server_.Answer(c.silent.substr(0, space), c.silent.substr(space + 1), testing::Scenario{});
    // The waiting text must be seen exactly once, for the one silent request.
    EXPECT_EQ(seen, Lines{"waiting for the server to answer..."});
    EXPECT_EQ(Text("Label3"), c.stepAfter);
  }
}

TEST_F(OnlineUpdate, WithoutARealStagingFolderNothingIsDownloaded) {
  const std::string staging = folder_ + files::StagingFolder;
  // The staging folder is swapped for a symlink to another folder, and the road refuses before
  // sending even the version request.
  fs::remove_all(staging);
  const std::string target = testing::FreshTestFolder("staging-target");
  fs::create_directory_symlink(target, staging);
  OfferVersions("109,89,101");
  RunRoad();
  EXPECT_TRUE(server_.requests.empty());
  // Nothing is written through the link.
  EXPECT_TRUE(fs::is_empty(target));
  ASSERT_EQ(recorder_.messages.size(), 1u);
  EXPECT_NE(recorder_.messages[0].find("Nothing was downloaded"), std::string::npos);
  EXPECT_EQ(LogLines().back(),
            "ERROR: can not make the staging folder " + staging + ", nothing downloaded");
}

TEST_F(OnlineUpdate, WhenUpdateCannotStartTheUserIsToldAndTheProgramGoesOn) {
  // The start lambda now returns false, so "end program" is never recorded and a second box
  // reports the failure.
  updateStarts_ = false;
  OfferVersions("108,88,101");
  OfferComponent(Pattern, NewPatterns, 101);
  RunRoad();
  EXPECT_EQ(handOver_, Lines{"start update"});
  ASSERT_EQ(recorder_.messages.size(), 2u);
  EXPECT_EQ(recorder_.messages[0], "Kestrelon|This program will now restart...");
  EXPECT_EQ(recorder_.messages[1].rfind("Kestrelon|Update could not be started (", 0), 0u);
  EXPECT_EQ(LogLines().back(), "ERROR: can not start " + folder_ + files::UpdateBinary);
}

TEST_F(OnlineUpdate, ClosingTheWindowMidDownloadCancelsItQuietly) {
  OfferSlowPatternFile();
  // The window is built here rather than through RunRoad, so the progress watcher can be connected
  // before the road starts.
  auto* opened = new frmUpdate(QuickLimits());
  QPointer<frmUpdate> window = opened;
  // Closed as soon as the progress bar shows part of the pattern file.
  QObject::connect(
      opened->findChild<QProgressBar*>("ProgressBar1"), &QProgressBar::valueChanged, opened,
      [opened](int value) {
        if (value == 0) return;
        EXPECT_TRUE(opened->DownloadBusy());
        EXPECT_GT(opened->ReceivedByteCount(), 0);
        // Queued, so the close runs after the progress update that triggered it has been handled.
        opened->close();
      },
      Qt::QueuedConnection);
  opened->OnConnectClicked();
  testing::Settle();
  // A null QPointer shows the window was deleted on close.
  EXPECT_TRUE(window.isNull()) << "the closed window was not released";
  EXPECT_TRUE(recorder_.messages.empty());
  EXPECT_TRUE(StagedFiles().empty());
  EXPECT_EQ(LogLines().back(), "ERROR: can not download kestrelon.dat: cancelled");
  EXPECT_TRUE(handOver_.empty());
}

TEST_F(OnlineUpdate, TheProgramEndingMidDownloadEndsTheRoadWithoutAWord) {
  OfferSlowPatternFile();
  // The tray's exit item while the road waits for the pattern file: every event loop is told to
  // end.
  QObject::connect(&server_, &testing::UpdateTestServer::requested, &server_,
                   [this](const std::string& request) {
                     if (request != "GET " + ComponentPath(Pattern)) return;
                     // Queued, so the exit happens after the server has handled the pattern
                     // request.
                     QMetaObject::invokeMethod(
                         QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                         Qt::QueuedConnection);
                   });
  RunRoad();
  EXPECT_TRUE(recorder_.messages.empty());
  EXPECT_TRUE(StagedFiles().empty());
  EXPECT_TRUE(handOver_.empty());
  EXPECT_EQ(LogLines().back(),
            "ERROR: can not download kestrelon.dat: cancelled (the program is ending)");
  // The event loop of the next test starts afresh.
  QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
}

TEST_F(OnlineUpdate, TheSizeLineAndTheProgressBarFollowTheSizeRequest) {
  struct Case {
    const char* what;
    QByteArray body;
    std::optional<QByteArray> headLength;  // nothing: no Content-Length on the HEAD
    int headStatus;
    const char* sizeText;
    int maximum;
    // For example, 300 bytes shows "0.29 KB" with a maximum of 1, and 40000 bytes shows "39.06 KB"
    // with a maximum of 39. With an unknown size the maximum is 100, and 2048 bytes, 2 KB of it,
    // shows 2%.
    const char* percent;  // kilobytes rounded, so a file under 512 bytes ends at 0%
    Lines messages;
  };
  const Lines restart = {"Kestrelon|This program will now restart..."};
  const Case cases[] = {
      {"300 bytes", QByteArray(300, 'p'), QByteArray("300"), 200, "0.29 KB", 1, "0%", restart},
      {"40,000 bytes", QByteArray(40000, 'p'), QByteArray("40000"), 200, "39.06 KB", 39, "100%",
       restart},
      {"no length", QByteArray(2048, 'p'), std::nullopt, 200, "Unknown", 100, "2%", restart},
      {"2^31", QByteArray(2048, 'p'), QByteArray("2147483648"), 200, "Unknown", 100, "2%", restart},
      {"size request fails",
       QByteArray(2048, 'p'),
       QByteArray("2048"),
       500,
       "Unknown",
       100,
       "2%",
       {"Kestrelon|File Size Error", restart[0]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorder_.messages.clear();
    OfferVersions("108,88,101");
    OfferComponent(Pattern, c.body, 101);
    testing::Scenario head;
    head.body = c.body;
    head.status = c.headStatus;
    // An empty headLength sends the HEAD answer without any Content-Length header.
    head.lengthHeader = c.headLength.has_value();
    head.contentLength = c.headLength;
    server_.Answer("HEAD", ComponentPath(Pattern), head);
    frmUpdate& window = RunRoad();
    EXPECT_EQ(Text("Label7"), c.sizeText);
    EXPECT_EQ(window.findChild<QProgressBar*>("ProgressBar1")->maximum(), c.maximum);
    EXPECT_EQ(Text("Label12"), c.percent);
    EXPECT_EQ(recorder_.messages, c.messages);
  }
}

TEST_F(OnlineUpdate, WithoutSystemReportsTheRoadRunsTheSameAndLogsNothing) {
  // With system reports off, the road still runs but no log file is written at all.
  State().settings.CreateSystemReports = False16;
  OfferVersions("108,88,100");
  RunRoad();
  EXPECT_EQ(server_.requests, Lines{Ver});
  EXPECT_FALSE(fs::exists(folder_ + files::ReportsFolder + "/" + files::UpdateLog));
  EXPECT_EQ(State().assistant.AssistantTitle, "Sorry, but...");
}

}  // namespace
}  // namespace kestrelon::live_update

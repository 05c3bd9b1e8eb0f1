/*
 * Tests the scan panel against the real engine on a tree of files. PanelFixture binds the engine,
 * resets program state, installs the recorder and plugs in the zip scanner. It then points the
 * custom scan path at a fresh FixtureTree and opens the panel with StartCustomScan. Tests call the
 * panel's handlers directly and read its labels by object name. To act in the middle of a run, a
 * test sets recorder.onEvents, which runs whenever the scan serves events. Teardown deletes the
 * report viewer and the panel.
 */
#include "app/gui/panel_scan.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <cstring>
#include <limits>

#include "app/core/archive_scan.h"
#include "app/core/folder_walk.h"
#include "app/core/reports.h"
#include "app/core/scan_run.h"
#include "app/gui/panel_scan_layout.h"
#include "app/gui/report_html.h"
#include "app/gui/scan_commands.h"
#include "app/gui/tray_menu.h"
#include "gui_test_support.h"
#include "tests/forge/forge.h"
#include "tests/forge/pe_forge.h"
#include "tests/unzip/zip_fixture.h"
#include "ui/widgets/eliding_label.h"

namespace kestrelon::gui {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// A Windows program whose marker exists only inside its packed section.
std::string PackedProgramWithMarker(const std::string& marker) {
  forge::Bytes original = forge::makeSyntheticPe(11, false);
  uint32_t ntHeaders = 0;
  // The offset of the NT headers is read from 0x3C of the DOS header.
  std::memcpy(&ntHeaders, original.data() + 0x3C, 4);
  uint16_t optionalHeaderSize = 0;
  // SizeOfOptionalHeader sits 20 bytes into the NT headers: a 4-byte signature, then 16 bytes of
  // file header fields.
  std::memcpy(&optionalHeaderSize, original.data() + ntHeaders + 20, 2);
  uint32_t firstSectionData = 0;
  // The section table starts 24 bytes plus the optional header size past the NT headers;
  // PointerToRawData is 20 bytes into the first section header.
  std::memcpy(&firstSectionData, original.data() + ntHeaders + 24 + optionalHeaderSize + 20, 4);
  // The marker overwrites bytes 16 onward of the first section's raw data before packing, so the
  // packed file carries it only in packed form.
  std::memcpy(original.data() + firstSectionData + 16, marker.data(), marker.size());
  const forge::Bytes packed = forge::packPe(original).file;
  return std::string(packed.begin(), packed.end());
}

// A tree with a clean program, the test file, a marked library two folders down, a packed
// COM program (clean to the scanner: the probe sends only Windows programs to the unpacker), a
// packed Windows program whose marker is found only once it is unpacked, and an archive whose
// member carries a marker: six files in two subfolders.
std::string FixtureTree() {
  // Names are appended straight onto the returned path, and written names such as
  // "sub/deeper/marker.dll" place files two folders down.
  const std::string tree = testing::FreshTestFolder("tree");
  WriteFile(tree + "clean.exe", "MZ nothing to see here");
  WriteFile(tree + "sub/eicar.com", testing::EicarText);
  WriteFile(tree + "sub/deeper/marker.dll", "header KESTRELON-TEST-SIGNATURE-1 trailer");
  forge::Bytes original = forge::sampleBytes(4000, 7);
  const std::string marker = "KESTRELON-TEST-SIGNATURE-2";
  // The marker goes in at byte 100 of the 4000 sample bytes, before packCom wraps them.
  original.insert(original.begin() + 100, marker.begin(), marker.end());
  const forge::Bytes packed = forge::packCom(original);
  WriteFile(tree + "packed.com", std::string(packed.begin(), packed.end()));
  WriteFile(tree + "upx.exe", PackedProgramWithMarker("KESTRELON-TWIN-B"));
  ::kestrelon::testing::WriteZip(tree + "sub/bundle.zip",
                                 {{"dropper.exe", "xx KESTRELON-TEST-SIGNATURE-2 xx"}});
  return tree;
}

// A missing label records a failure and yields "", so the test goes on instead of dereferencing
// null.
std::string Label(PanelScan& panel, const char* name) {
  auto* label = panel.findChild<QLabel*>(name);
  EXPECT_NE(label, nullptr) << name;
  return label ? label->text().toStdString() : "";
}

bool Enabled(PanelScan& panel, const char* name) {
  // Unlike Label, this does no null check, so the name must exist.
  return panel.findChild<QWidget*>(name)->isEnabled();
}

struct PanelFixture : ::testing::Test {
  PanelFixture() {
    // The engine folder is set up first because the later steps and the panel need the bound
    // engine and the current folder it sets.
    testing::UseRealEngineProgramFolder();
    testing::ResetProgramState();
    recorder.Install();
    Services().archive = &ZipArchiveScanner();
    State().customScanPath = FixtureTree();
    StartCustomScan();
    panel = PanelScan::Instance();
  }
  // Deleting a null Instance does nothing, so tests that already closed the panel or never opened
  // the viewer are covered.
  ~PanelFixture() override {
    delete ReportHTML::Instance();
    delete PanelScan::Instance();
    ResetServices();
  }
  // Read again on each call, so every check sees the report as the latest run left it.
  std::string Report() const { return ReadFile(ReportsPath("REPORT.TXT")); }
  testing::Recorder recorder;
  PanelScan* panel = nullptr;
};

TEST_F(PanelFixture, LoadSetsUpTheIntroAndPlaysTheZoomSoundOnce) {
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->windowTitle(), "KES Scan");
  // 5460 / 15 is 364 pixels, the unrolled height.
  EXPECT_EQ(panel->height(), 5460 / 15);
  EXPECT_EQ(Label(*panel, "Label24"), "Custom System Scan");
  EXPECT_EQ(Label(*panel, "Label2"), "Kestrelon Scanner");
  EXPECT_FALSE(Enabled(*panel, "Label23"));
  EXPECT_FALSE(panel->findChild<QLabel*>("labelTotal")->isVisible());
  auto* meter = panel->findChild<ui::XGraphMeter*>("Live1");
  EXPECT_EQ(meter->Max(), 3000000);
  EXPECT_EQ(meter->ForeColor(), MeterGreen);
  EXPECT_FALSE(panel->mask().isEmpty());

  // One tick per character of IntroText shows the whole text.
  for (std::size_t i = 0; i < std::string_view(PanelScan::IntroText).size(); ++i)
    panel->OnIntroTick();
  EXPECT_EQ(Label(*panel, "Label33"), PanelScan::IntroText);

  panel->OnActivated();
  // Two activations, yet the expected calls hold one sound: only the first activation plays it.
  panel->OnActivated();
  EXPECT_EQ(recorder.CallsStartingWith("sound"), (std::vector<std::string>{"sound 103/1"}));
}

// Whether a label shows `text` whole: wrapped into its box, never shortened.
::testing::AssertionResult ShowsWhole(QLabel* label) {
  // An eliding label or one without word wrap fails outright. It would cut long text to one line,
  // whatever its size.
  if (qobject_cast<ui::ElidingLabel*>(label) != nullptr || !label->wordWrap())
    return ::testing::AssertionFailure() << "shortens its text to one line";
  // Polishing first applies the style's font, so the measurement matches what is drawn.
  label->ensurePolished();
  const QRect box = label->contentsRect();
  const QRect needed = QFontMetrics(label->font())
                           .boundingRect(box, Qt::TextWordWrap | label->alignment(), label->text());
  // Wrapped text passes only if it fits the contents rectangle in both width and height.
  if (needed.width() > box.width() || needed.height() > box.height())
    return ::testing::AssertionFailure() << "needs " << needed.width() << "x" << needed.height()
                                         << ", has " << box.width() << "x" << box.height();
  return ::testing::AssertionSuccess();
}

TEST_F(PanelFixture, TheIntroAndEveryScanTypeShowWhole) {
  for (std::size_t i = 0; i < std::string_view(PanelScan::IntroText).size(); ++i)
    panel->OnIntroTick();
  auto* intro = panel->findChild<QLabel*>("Label33");
  EXPECT_EQ(intro->text(), PanelScan::IntroText);
  EXPECT_TRUE(ShowsWhole(intro));

  struct Case {
    void (*command)();
    const char* caption;
  };
  for (const Case& c : {Case{StartDefaultScan, "Default System Scan - all hard drives"},
                        Case{StartCustomScan, "Custom System Scan"},
                        Case{StartFullScan, "Full System Scan - all drives, all files"}}) {
    SCOPED_TRACE(c.caption);
    // Each command may replace the panel, so Instance() is read again for each caption below.
    c.command();
    auto* scanType = PanelScan::Instance()->findChild<QLabel*>("Label24");
    EXPECT_EQ(scanType->text(), c.caption);
    EXPECT_TRUE(ShowsWhole(scanType));
    // The label's left edge must lie right of the wordmark's right edge.
    EXPECT_GT(scanType->geometry().left(), panel_layout::Wordmark.right())
        << "beside the wordmark, not over it";
  }
}

// Every count of the table at the widest a 32-bit counter gets: it fits its own field in its
// own lettering, and that field stands clear of its caption's and of the column's dividers.
TEST_F(PanelFixture, EveryCountAtItsWidestStandsClearOfItsCaption) {
  // Each pair is a caption label and the count label on its row.
  const std::pair<const char*, const char*> rows[] = {
      {"Label9", "Label10"},  {"Label11", "Label12"}, {"Label13", "Label14"},
      {"Label17", "Label19"}, {"Label16", "Label20"}, {"Label18", "Label21"},
      {"Label27", "Label30"}, {"Label28", "Label31"}, {"Label29", "Label32"}};
  std::vector<int> dividers;
  for (const char* name : {"Line2", "Line3"})
    dividers.push_back(panel->findChild<QFrame*>(name)->geometry().left());
  const auto fits = [](QLabel* label) {
    label->ensurePolished();
    // One-line advance of the text against the width inside the label's margins.
    return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width();
  };
  for (const auto& [captionName, countName] : rows) {
    SCOPED_TRACE(captionName);
    QLabel* caption = panel->findChild<QLabel*>(captionName);
    QLabel* count = panel->findChild<QLabel*>(countName);
    // INT32_MAX prints as 2147483647, ten digits, the widest a 32-bit count shows.
    count->setText(QString::number(std::numeric_limits<int32_t>::max()));
    EXPECT_TRUE(fits(count)) << count->text().toStdString();
    EXPECT_TRUE(fits(caption)) << caption->text().toStdString();
    // QRect::right() is left + width - 1, hence the -1: a caption ending at x=99 and a count
    // starting at x=110 leave a gap of 10.
    EXPECT_GE(count->geometry().left() - caption->geometry().right() - 1,
              panel_layout::CaptionCountGap);
    // The union of both rectangles must lie inside the table's box.
    EXPECT_TRUE(panel_layout::TableBox.contains(caption->geometry() | count->geometry()));
    // A divider whose x falls anywhere from the caption's left to the count's right would cut
    // through the row.
    for (int divider : dividers)
      EXPECT_FALSE(divider >= caption->geometry().left() && divider <= count->geometry().right())
          << "the divider at " << divider << " runs through the row";
  }
}

TEST_F(PanelFixture, SweepScanLineAndRollUp) {
  const int angle = panel->SweepAngle();
  EXPECT_EQ(angle, 50);
  // 20 ticks move the angle from 50 to 250, which is 10 per tick.
  for (int tick = 0; tick < 20; ++tick) panel->OnSweepTick();
  EXPECT_EQ(panel->SweepAngle(), 250);
  // 2240 + 100 per tick, back to 2240 once past 4180: 20 ticks give 2240 + 2000 - 2000 = 2240.
  EXPECT_EQ(panel->ScanLineTwips(), 2240);
  panel->OnRollUpClicked();
  // Rolled up, the panel is 210 / 15 = 14 pixels high; a second click restores 364.
  EXPECT_EQ(panel->height(), 210 / 15);
  panel->OnRollUpClicked();
  EXPECT_EQ(panel->height(), 5460 / 15);
}

TEST_F(PanelFixture, ScanRunCountsReportsAndOpensTheViewer) {
  // The whole run happens inside this call; all checks below see it finished.
  panel->OnStartClicked();
  const auto& counters = State().counters;
  // Six files and the archive's member; the test file, the marked library, the unpacked
  // program and the archive member are infected.
  EXPECT_EQ(counters.FileCount, 7);
  EXPECT_EQ(counters.FolderCount, 2);
  EXPECT_EQ(counters.InfectionCount, 4);
  EXPECT_EQ(counters.PackedCount, 1);
  EXPECT_EQ(counters.ArchiveCount, 1);
  EXPECT_EQ(Label(*panel, "Label21"), "7");
  EXPECT_EQ(Label(*panel, "Label20"), "2");
  EXPECT_EQ(Label(*panel, "Label19"), "1");
  EXPECT_EQ(Label(*panel, "Label10"), std::to_string(counters.InfectionCount));
  EXPECT_EQ(Label(*panel, "Label30"), "1");
  EXPECT_EQ(Label(*panel, "Label31"), "1");
  EXPECT_EQ(Label(*panel, "Label2"), "Scan complete.");
  EXPECT_EQ(Label(*panel, "Label15"), "ready.");
  EXPECT_TRUE(panel->findChild<QLabel*>("labelTotal")->isVisible());
  EXPECT_NE(Label(*panel, "labelTotal").find(" MB"), std::string::npos);
  EXPECT_TRUE(Enabled(*panel, "Label1"));
  EXPECT_FALSE(Enabled(*panel, "Label23"));
  EXPECT_FALSE(panel->findChild<QLabel*>("picScan")->isVisible());

  std::vector<std::string> names;
  // The order of dialogs is not checked, only that each expected name appears.
  for (const auto& dialog : recorder.dialogs) names.push_back(dialog.FoundVirusName);
  EXPECT_NE(std::find(names.begin(), names.end(), "EICAR-Test-File"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Kestrelon-Test-1"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Kestrelon-Test-Twin"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Kestrelon-Test-2"), names.end());

  const std::string report = Report();
  for (const std::string& line : std::vector<std::string>{
           "Folders   : 3\r\n", "Files     : 7\r\n", "Packed    : 1\r\n", "Archives  : 1\r\n",
           "Infections: " + std::to_string(counters.InfectionCount) + " infections found.\r\n",
           "Have a nice day and thanks for using Kestrelon Antivirus.\r\n"}) {
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  }
  EXPECT_NE(report.find("Scanning: " + State().customScanPath), std::string::npos);
  // The expected sounds and their order across the whole run.
  EXPECT_EQ(recorder.CallsStartingWith("sound"),
            (std::vector<std::string>{"sound 110/0", "sound 201/0", "sound 113/0", "sound 111/0"}));
  ASSERT_NE(ReportHTML::Instance(), nullptr);
  // The viewer opens on the text report's HTML form.
  EXPECT_EQ(ReportHTML::Instance()->ShownFile().toStdString(), HtmlReportPath(HtmlReport::Report));
}

// The scan sets labels many times between two repaints: each repaint shows the newest texts.
TEST_F(PanelFixture, EachRepaintShowsTheNewestLabelTexts) {
  // Goes through the ScanView interface the scan uses, which holds texts until the next repaint.
  ScanView& view = *panel;
  view.SetLabel(PanelLabel::FileName, "first.exe");
  view.SetLabel(PanelLabel::FileName, "second.exe");
  view.SetLabel(PanelLabel::ScannedFiles, "2");
  testing::Settle();
  EXPECT_EQ(Label(*panel, "Label6"), "second.exe");
  EXPECT_EQ(Label(*panel, "Label21"), "2");
  view.SetLabel(PanelLabel::FileName, "third.exe");
  testing::Settle();
  EXPECT_EQ(Label(*panel, "Label6"), "third.exe");
}

TEST_F(PanelFixture, SecondStartCountsFromZeroAndSilentSwitchesLeaveOnlyThePackedFileSound) {
  // False16 turns off all three switches at once.
  State().settings.SoundScanStart = State().settings.SoundScanReady =
      State().settings.SoundVirusFound = False16;
  panel->OnStartClicked();
  // Two runs back to back: the report still reads 7 files, not 14, so counters restart each run.
  panel->OnStartClicked();
  EXPECT_NE(Report().find("Files     : 7\r\n"), std::string::npos) << Report();
  EXPECT_NE(Report().find("Infections: 4 infections found.\r\n"), std::string::npos) << Report();
  EXPECT_EQ(Label(*panel, "Label21"), "7");
  // The packed-file sound has no switch of its own.
  EXPECT_EQ(recorder.CallsStartingWith("sound"),
            (std::vector<std::string>{"sound 201/0", "sound 201/0"}));

  // A third run that finds nothing shows nothing of the runs before it.
  State().customScanPath = testing::FreshTestFolder("clean");
  // A new folder holding one clean file, for a run that finds nothing.
  WriteFile(State().customScanPath + "clean.exe", "MZ clean");
  panel->OnStartClicked();
  EXPECT_NE(Report().find("Files     : 1\r\n"), std::string::npos) << Report();
  EXPECT_NE(Report().find("Infections: 0 infections found.\r\n"), std::string::npos) << Report();
  // Settle lets the pending label texts reach the widgets before they are read.
  testing::Settle();
  for (const auto& [label, shown] :
       std::vector<std::pair<const char*, std::string>>{{"Label10", "0"},
                                                        {"Label21", "1"},
                                                        {"Label20", "0"},
                                                        {"Label30", "0"},
                                                        {"Label31", "0"}})
    EXPECT_EQ(Label(*panel, label), shown) << label;
}

TEST_F(PanelFixture, StopEndsTheWalkAndTheRunStillFinishes) {
  bool pressed = false;
  // Acts once, at the first event served after a file has been counted.
  recorder.onEvents = [&] {
    if (pressed || State().counters.FileCount == 0) return;
    pressed = true;
    panel->OnStartClicked();  // Start again while running: ignored
    StartDefaultScan();       // a scan command while running: only brings the panel forward
    // The scan command kept the same panel instead of making a new one.
    EXPECT_EQ(PanelScan::Instance(), panel);
    EXPECT_TRUE(Enabled(*panel, "Label23"));
    EXPECT_FALSE(Enabled(*panel, "Label1"));
    panel->OnStopClicked();  // Stop
    EXPECT_TRUE(Enabled(*panel, "Label1"));
  };
  panel->OnStartClicked();
  EXPECT_TRUE(pressed);
  // Stopped before reaching 4 files of the tree.
  EXPECT_LT(State().counters.FileCount, 4);
  // StartDefaultScan during the run left the scan type as it was.
  EXPECT_EQ(State().scanType, ScanType::Custom);
  const std::string report = Report();
  const auto stopped = report.find("Scan progress stoped. (STOP-Button pressed)\r\n");
  ASSERT_NE(stopped, std::string::npos) << report;
  // The summary still follows the stop line, so the run finished its report.
  EXPECT_GT(report.find("Folders   : "), stopped);
  // The header appears once, so the ignored second Start began no second report.
  EXPECT_EQ(report.find("Kestrelon Scan Report File"), report.rfind("Kestrelon Scan Report File"));
  EXPECT_NE(ReportHTML::Instance(), nullptr);
}

// A file far larger than a frame's worth of scanning: its name is shown before its scan
// starts, the engine serves events between its blocks, and a Stop pressed there ends the scan
// at once; the file is then neither clean nor counted, and the run finishes as after any Stop.
TEST_F(PanelFixture, StopInsideAHugeFileEndsItsScanAndTheRun) {
  const std::string folder = testing::FreshTestFolder("huge");
  // 2ull << 30 is 2147483648 bytes.
  testing::MakeSizedFile(folder + "huge.exe", 2ull << 30);  // 2 GiB, a hole
  testing::WriteFile(folder + "later/after.exe", testing::EicarText);
  State().customScanPath = folder;
  std::string nameBeforeScan;
  std::string nameInScan;
  recorder.onEvents = [&] {
    // Acts only until the name inside the scan is caught, and only while no file is counted yet.
    if (!nameInScan.empty() || State().counters.FileCount != 0) return;
    const bool now = recorder.calls.back() == "events now";
    testing::Settle();  // what the program's pump does: the panel repaints
    if (now) {
      nameBeforeScan = Label(*panel, "Label6");
      return;
    }
    nameInScan = Label(*panel, "Label6");  // from inside the engine's scan of the file
    panel->OnStopClicked();
  };
  panel->OnStartClicked();
  EXPECT_EQ(nameBeforeScan, "huge.exe");
  ASSERT_EQ(nameInScan, "huge.exe");
  EXPECT_EQ(State().counters.FileCount, 0);
  EXPECT_EQ(State().counters.InfectionCount, 0);  // the next folder is not walked
  // The status reads "ready." as after any finished run.
  EXPECT_EQ(Label(*panel, "Label15"), "ready.");
  const std::string report = Report();
  const std::string path = folder + "huge.exe";
  EXPECT_NE(report.find(std::string(ScanStoppedLine) + "\r\nNot scanned to its end: " + path),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Files     : 0\r\n"), std::string::npos);
  // The cut-short file is also listed in WARNINGS.TXT.
  EXPECT_NE(ReadFile(ReportsPath("WARNINGS.TXT")).find(FileCutShortLine + path), std::string::npos);
  EXPECT_NE(ReportHTML::Instance(), nullptr);
}

TEST_F(PanelFixture, AScanWithoutSignaturesShowsItOnThePanel) {
  // The flag is put back at the end of the test.
  State().noSignatures = true;
  panel->OnStartClicked();
  EXPECT_EQ(Label(*panel, "Label33"),
            "No signatures loaded: the scan could not find anything because no signatures are "
            "loaded.");
  EXPECT_EQ(Label(*panel, "Label12"), "1");
  EXPECT_NE(Report().find(NoSignaturesLine), std::string::npos);
  State().noSignatures = false;
}

TEST_F(PanelFixture, ExitDuringARunEndsTheProgramWhereTheRunStands) {
  TrayMenu tray;
  tray.AddTrayIcon();
  // The popup runner stands in for the menu by triggering its exit action at once.
  tray.SetPopupRunner([](QMenu& popup) { popup.findChild<QAction*>("KES_MENU_EXIT")->trigger(); });
  struct AtExit {
    bool running = false;
    std::string report;
    std::vector<std::string> sounds;
  };
  std::vector<AtExit> exits;
  // Each exit records a snapshot of the run state, the report and the sounds at that moment.
  tray.SetExitHandler([&] {
    exits.push_back({panel->Running(), Report(), recorder.CallsStartingWith("sound")});
  });
  recorder.onEvents = [&] {
    // Once a file is counted, a right-button message on the tray opens the menu and so exits, and
    // only while no exit is recorded yet.
    if (exits.empty() && State().counters.FileCount > 0) tray.OnTrayIconMessage(RightButtonUp);
  };
  panel->OnStartClicked();
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_TRUE(exits[0].running) << "the end comes from inside the run, not after it";
  EXPECT_FALSE(tray.TrayIconShown());
  EXPECT_EQ(exits[0].report.find("Folders   : "), std::string::npos) << "no summary";
  EXPECT_EQ(exits[0].sounds, std::vector<std::string>{"sound 110/0"}) << "no end sounds";
}

TEST_F(PanelFixture, CloseDuringARunClosesOnceTheRunHasUnwound) {
  recorder.onEvents = [&] {
    // Acts only while the run is on and Start is disabled; Stop enables Start again, so this fires
    // once.
    if (!panel->Running() || Enabled(*panel, "Label1")) return;
    panel->OnStopClicked();
    panel->OnCloseClicked();
    EXPECT_EQ(PanelScan::Instance(), panel) << "still there while the run is on the stack";
  };
  panel->OnStartClicked();
  // The panel goes away only through events handled after the run returns, which Settle lets
  // happen.
  testing::Settle();
  EXPECT_EQ(PanelScan::Instance(), nullptr);
  EXPECT_FALSE(State().flags.ScanPanelOpen);
  EXPECT_NE(Report().find("Folders   : "), std::string::npos);
}

}  // namespace
}  // namespace kestrelon::gui

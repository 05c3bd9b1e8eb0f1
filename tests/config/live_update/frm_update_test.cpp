// The live-update window as it loads, its speed display, and how the tray opens it and how the
// hand-over ends the program.
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>

#include "app/core/program_state.h"
#include "app/gui/tray_menu.h"
#include "live_update_fixture.h"
#include "program/tray_commands.h"
#include "tests/gui/gui_test_support.h"
#include "ui/widgets/hot_label.h"

namespace kestrelon::live_update {
namespace {

using Lines = std::vector<std::string>;

// Creates an update window with QuickLimits before each test and deletes it afterwards, settling
// so that deferred events finish. The tray test deletes and nulls the window itself, and deleting
// a null pointer is a no-op.
class UpdateWindow : public LiveUpdateFixture {
 protected:
  UpdateWindow() { window_ = new frmUpdate(QuickLimits()); }
  ~UpdateWindow() override {
    delete window_;
    testing::Settle();
  }
  // Returns null for a missing name, which the caption loop asserts before it reads any text.
  QLabel* Label(const char* name) const { return window_->findChild<QLabel*>(name); }
  frmUpdate* window_;
};

TEST_F(UpdateWindow, LoadsWithEveryControlItsCaptionAndTheInstalledVersions) {
  EXPECT_EQ(window_->windowTitle(), "Kestrelon AniVirus RealTime Update Manager");
  EXPECT_EQ(window_->size(), QSize(361, 385));  // 5415 x 5775 twips
  // Label16, 19 and 20 show the installed versions; Label21 to 23 show ?.?.? when the window
  // loads.
  const std::pair<const char*, const char*> captions[] = {
      {"Label10", "Kestrelon AntiVirus RealTime Update\u00ae"},
      {"Label3", "Download Progress Information"},
      {"Label5", "Download File Size:"},
      {"Label7", "0"},
      {"Label6", "Download complete:"},
      {"Label9", "0"},
      {"Label4", "Download Speed:"},
      {"Label8", "0"},
      {"Label12", "0%"},
      {"Label13", "Interface Version:"},
      {"Label14", "Engine Version:"},
      {"Label15", "Pattern Version:"},
      {"Label17", "You have"},
      {"Label18", "Available is"},
      {"Label16", "1.0.8"},
      {"Label19", "0.8.8"},
      {"Label20", "1.0.0"},
      {"Label21", "?.?.?"},
      {"Label22", "?.?.?"},
      {"Label23", "?.?.?"},
      {"Label11", "Connect to Server"},
  };
  for (const auto& [name, text] : captions) {
    ASSERT_NE(Label(name), nullptr) << name;
    EXPECT_EQ(Label(name)->text().toStdString(), text) << name;
  }
  // Polishing first applies any style, so the font read next is the one that is drawn.
  Label("Label10")->ensurePolished();
  EXPECT_TRUE(Label("Label10")->font().bold());
  for (const char* picture : {"Image1", "Image2", "Image3", "Image4"}) {
    ASSERT_NE(Label(picture), nullptr) << picture;
    EXPECT_FALSE(Label(picture)->pixmap().isNull()) << picture;
  }
  auto* progress = window_->findChild<QProgressBar*>("ProgressBar1");
  EXPECT_EQ(progress->minimum(), 0);
  EXPECT_EQ(progress->maximum(), 100);
  auto* statistic = window_->findChild<QCheckBox*>("Check1");
  EXPECT_EQ(statistic->text(), "Enable Live Statistic (recommended)");
  EXPECT_TRUE(statistic->isChecked());
  EXPECT_EQ(Label("Label11")->cursor().shape(), Qt::PointingHandCursor);
  auto* timer = window_->findChild<QTimer*>("Timer1");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 1000);
}

TEST_F(UpdateWindow, TheLinkRunsTheRoadOnceAndStaysDisabled) {
  OfferVersions("108,88,100");
  auto* link = window_->findChild<ui::HotLabel*>("Label11");
  // The click's effects are checked on the very next lines: the link is disabled and the server
  // has had exactly one request.
  emit link->clicked();
  EXPECT_FALSE(link->isEnabled());
  EXPECT_EQ(server_.requests.size(), 1u);
  // A second click on the disabled label must not send another request.
  emit link->clicked();
  EXPECT_EQ(server_.requests.size(), 1u) << "the road ran twice in one opening";
}

// Disabled for the rest of the window's life, and drawn so: not in the live link's colour.
TEST_F(UpdateWindow, TheLinkAfterItsPressIsDrawnDisabled) {
  OfferVersions("108,88,100");
  auto* link = window_->findChild<ui::HotLabel*>("Label11");
  link->ensurePolished();
  // This colour is read from the Active group before the click. After disabling, the label's
  // current colour must differ from it and equal the grey checked below.
  const QColor live = link->palette().color(QPalette::Active, link->foregroundRole());
  emit link->clicked();
  ASSERT_FALSE(link->isEnabled());
  link->ensurePolished();
  const QColor drawn = link->palette().color(link->foregroundRole());
  EXPECT_NE(drawn, live);
  EXPECT_EQ(drawn, QColor(0x8a, 0x93, 0x9c));
}

TEST_F(UpdateWindow, TheSpeedDisplayNeverDividesByZero) {
  // Two ticks with no bytes and almost no time between them. The display must still show zero
  // values instead of dividing by a zero interval.
  window_->OnSpeedTick();
  window_->OnSpeedTick();  // within the same millisecond, or nearly
  EXPECT_EQ(Label("Label9")->text(), "0.00 KB");
  EXPECT_EQ(Label("Label8")->text(), "0.00 KB/s");
}

TEST_F(UpdateWindow, TheTrayItemOpensOneWindowAndTheHandOverEndsTheProgram) {
  gui::TrayMenu tray;
  Lines exits;
  tray.SetExitHandler([&] { exits.push_back("exit"); });
  const HandOver saved = ProgramHandOver();
  program::AttachToTray(tray);

  // The fixture's window is removed so that frmUpdate::Instance() can only return the window the
  // tray opens.
  delete window_;
  window_ = nullptr;
  tray.Control("KES_MENU_UPDATE")->onClick();
  frmUpdate* opened = frmUpdate::Instance();
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(opened->isVisible());
  // A second click must return the same window rather than open a new one.
  tray.Control("KES_MENU_UPDATE")->onClick();
  EXPECT_EQ(frmUpdate::Instance(), opened) << "a second click opened a second window";

  // The hand-over ends the program as the tray's exit item does.
  tray.AddTrayIcon();
  // Calling endProgram directly must hide the tray icon and run the exit handler exactly once.
  ProgramHandOver().endProgram();
  EXPECT_FALSE(tray.TrayIconShown());
  EXPECT_EQ(exits, Lines{"exit"});
  opened->close();
  // Restoring the saved hand-over keeps later tests from reaching this tray's exit path.
  ProgramHandOver() = saved;
}

}  // namespace
}  // namespace kestrelon::live_update

/*
 * Tests the dialog shown for a finding. Each case builds a frmVirus from the same VirusDialogData
 * and compares the dialog with it. The first case checks the title, the labels and the elided
 * folder with its tooltip. It also checks the one sound and that only one button is enabled. The
 * second case runs the dialog modally and drives it from inside the modal loop. It shows that
 * Escape and close() leave it open, and that the Label6 button both closes it and reports the
 * checkbox state through SuppressRequested().
 */
#include "app/gui/frm_virus.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include "gui_test_support.h"
#include "ui/widgets/event_wait.h"

namespace kestrelon::gui {
namespace {

// Builds fresh data on each call, so tests compare against Finding() instead of a shared copy; the
// folder is longer than the dialog can show, which forces Label11 to shorten it.
VirusDialogData Finding() {
  VirusDialogData data;
  data.FoundVirusName = "EICAR-Test-File";
  data.FoundFileName = "eicar.com";
  data.FoundFolder = "/home/user/downloads/a/very/long/folder/name/that/does/not/fit/the/dialog/";
  data.FoundSizeText = "68 Bytes";
  data.PackerText = "UPX Runtime Packer";
  return data;
}

struct VirusDialogFixture : ::testing::Test {
  // The QApplication must exist before any widget is made, and the recorder must be installed
  // before the dialog so that the sound the dialog plays is captured.
  VirusDialogFixture() {
    testing::App();
    recorder.Install();
  }
  ~VirusDialogFixture() override { ResetServices(); }
  testing::Recorder recorder;
};

TEST_F(VirusDialogFixture, ShowsTheFindingAndPlaysItsSound) {
  frmVirus dialog(Finding());
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Kestrelon AntiVirus - A VIRUS WAS FOUND");
  const std::pair<const char*, std::string> fields[] = {{"Label11", Finding().FoundFolder},
                                                        {"Label14", "eicar.com"},
                                                        {"Label9", "EICAR-Test-File"},
                                                        {"Label20", ""},
                                                        {"Label16", "68 Bytes"},
                                                        {"Label18", "UPX Runtime Packer"},
                                                        {"Label24", ""}};
  for (const auto& [name, value] : fields) {
    auto* label = dialog.findChild<QLabel*>(name);
    ASSERT_NE(label, nullptr) << name;
    // Value() is read instead of text() because Label11's text is shortened on screen, as the
    // checks below show.
    EXPECT_EQ(dialog.Value(label).toStdString(), value) << name;
  }
  auto* path = dialog.findChild<QLabel*>("Label11");
  EXPECT_LT(path->text().size(), QString::fromStdString(Finding().FoundFolder).size());
  EXPECT_EQ(path->toolTip().toStdString(), Finding().FoundFolder);
  EXPECT_EQ(recorder.CallsStartingWith("sound"), (std::vector<std::string>{"sound 200/1"}));

  int enabledButtons = 0;
  // Each enabled button adds true, which counts as 1.
  for (auto* button : dialog.findChildren<QPushButton*>()) enabledButtons += button->isEnabled();
  EXPECT_EQ(enabledButtons, 1);  // only "Ignore (Skip)" acts
}

TEST_F(VirusDialogFixture, OnlyIgnoreClosesAndTheCheckBoxAsksForNoMore) {
  // A fresh dialog for each checkbox state, so the two runs share nothing.
  for (bool ticked : {false, true}) {
    frmVirus dialog(Finding());
    // A zero-delay timer fires only once RunModal's event loop is running, so this lambda acts on
    // the dialog from inside the modal wait; without it RunModal would never return.
    QTimer::singleShot(0, &dialog, [&] {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(&dialog, &escape);
      dialog.close();
      EXPECT_TRUE(dialog.isVisible()) << "Escape and close leave the dialog up";
      dialog.findChild<QCheckBox*>("Check1")->setChecked(ticked);
      dialog.findChild<QPushButton*>("Label6")->click();
    });
    static_cast<void>(ui::RunModal(dialog));  // as the scan shows it
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.SuppressRequested(), ticked);
  }
}

}  // namespace
}  // namespace kestrelon::gui

// The road a user takes: open the panel from the tray, choose the file types in the tree, turn
// sounds off, ask for quarantine and a custom folder, save, and scan. The scan follows every
// choice, through the real engine.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "app/core/quarantine.h"
#include "app/core/settings_store.h"
#include "app/gui/panel_scan.h"
#include "app/gui/report_html.h"
#include "app/gui/scan_commands.h"
#include "config/panel_cfg.h"
#include "platform/program_files.h"
#include "program/tray_commands.h"
#include "tests/gui/gui_test_support.h"
#include "ui/dirtree/dir_tree.h"

namespace kestrelon::config {
namespace {

namespace fs = std::filesystem;

template <typename Control>
Control* Find(const char* name) {
  Control* control = PanelCfg::Instance()->findChild<Control*>(name);
  EXPECT_NE(control, nullptr) << name;
  return control;
}

void Click(const char* link) { emit Find<LinkLabel>(link)->clicked(); }

// A click on the state image of the tree node with this key.
void ToggleType(const char* key) {
  const FileTypeTree& types = PanelCfg::Instance()->FileTypes();
  QTreeWidget* tree = Find<QTreeWidget>("TreeView1");
  QTreeWidgetItem* item = types.Item(key);
  ASSERT_NE(item, nullptr) << key;
  for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
    parent->setExpanded(true);
  tree->scrollToItem(item);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, types.StateImageRect(item).center());
}

TEST(PanelRoad, TheNextScanFollowsWhatThePanelSaved) {
  const std::string program = testing::UseRealEngineProgramFolder();
  testing::ResetProgramState();
  testing::Recorder recorder;
  recorder.Install();
  const std::string tree = testing::FreshTestFolder("tree");
  testing::WriteFile(tree + "sub/eicar.com", testing::EicarText);
  testing::WriteFile(tree + "sub/eicar.exe", testing::EicarText);  // a type left out
  State().fixedDrives.roots = {tree};

  gui::TrayMenu tray;
  program::AttachToTray(tray);
  tray.Control("KES_MENU_CONFIG")->onClick();
  ASSERT_NE(PanelCfg::Instance(), nullptr);

  // Only COM programs: every type off through the root, then COM on.
  Find<QRadioButton>("Option3")->click();
  Click("Label8");
  ToggleType("root");  // Some: everything on
  ToggleType("root");  // All: everything off
  ToggleType("P4");    // [COM]
  Click("Label13");
  for (const char* sound : {"Check8", "Check9", "Check4", "Check5"})
    Find<QCheckBox>(sound)->setChecked(false);
  Click("Label19");
  Find<QRadioButton>("Option7")->click();
  Find<QRadioButton>("Option8")->click();
  Click("Label17");
  QTreeWidgetItem* drive = PanelCfg::Instance()->Folders()->Tree()->topLevelItem(0);
  ASSERT_NE(drive, nullptr);
  emit PanelCfg::Instance()->Folders()->Tree()->itemClicked(drive, 0);
  Click("Label14");  // "Set Drive && Path": stores the folder and saves
  Click("Label1");   // "Save Settings"
  testing::Settle();
  ASSERT_EQ(PanelCfg::Instance(), nullptr);
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_EQ(testing::ReadFile(program + files::SettingsFile).size(), 483u);

  recorder.calls.clear();
  gui::StartCustomScan();
  ASSERT_NE(gui::PanelScan::Instance(), nullptr);
  EXPECT_EQ(State().scanPatterns.patterns, std::vector<std::string>{"*.COM"});
  gui::PanelScan::Instance()->OnStartClicked();

  EXPECT_TRUE(fs::exists(QuarantineFolderPath() + "eicar.com.VIR"));
  EXPECT_FALSE(fs::exists(tree + "sub/eicar.com"));
  EXPECT_TRUE(fs::exists(tree + "sub/eicar.exe"));
  EXPECT_EQ(State().counters.InfectionCount, 1);
  for (const char* silent : {"sound 110/", "sound 111/", "sound 112/", "sound 113/"})
    EXPECT_TRUE(recorder.CallsStartingWith(silent).empty()) << silent;

  gui::PanelScan::Instance()->close();
  delete gui::ReportHTML::Instance();
  testing::Settle();
  fs::remove(QuarantineFolderPath() + "eicar.com.VIR");
  ResetServices();
}

}  // namespace
}  // namespace kestrelon::config

#include "app/gui/notification_area_notice.h"

#include <gtest/gtest.h>

#include <QSystemTrayIcon>

#include "gui_test_support.h"

namespace kestrelon::gui {
namespace {

// The test desktop has no notification area: the user is told so once, after the grace time
// (not at once: a desktop's tray may come a moment after the program).
TEST(NotificationAreaNotice, SaysOnceWhatIsMissingWhenThereIsNone) {
  testing::App();
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  testing::Recorder recorder;
  recorder.Install();
  {
    QObject startUp;
    SayWhenNoNotificationArea(startUp, std::chrono::milliseconds(0));
    EXPECT_TRUE(recorder.messages.empty()) << "said before its time";
    testing::Settle();
    testing::Settle();
  }
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0],
            std::string(DefaultMessageTitle) + "|" + NoNotificationAreaMessage);
  EXPECT_NE(recorder.messages[0].find("notification area (system tray)"), std::string::npos);
  ResetServices();
}

}  // namespace
}  // namespace kestrelon::gui

// The assistant's four messages as the bubble shows them, its shape, its sound and its spots.
#include "config/assistant.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "app/core/program_state.h"
#include "config/bubble.h"
#include "tests/gui/gui_test_support.h"
#include "ui/widgets/hot_label.h"

namespace kestrelon::config {
namespace {

// Fixture for every bubble test. Before the test body it builds the test application, resets the
// shared program state and installs the recorder. Afterwards it closes any open bubble and resets
// services, so no bubble or state carries into the next test.
struct BubbleFixture : ::testing::Test {
  BubbleFixture() {
    testing::App();
    testing::ResetProgramState();
    recorder.Install();
  }
  ~BubbleFixture() override {
    CloseBubble();
    ResetServices();
  }
  // Closes the single bubble if one exists, then settles the event loop so the close has taken
  // effect; later checks expect Instance() to be null after a close.
  static void CloseBubble() {
    if (Bubble* bubble = Bubble::Instance()) bubble->close();
    testing::Settle();
  }
  // Instance() is dereferenced without a check, so this may only be called while a bubble is open.
  static QLabel* Control(const char* name) { return Bubble::Instance()->findChild<QLabel*>(name); }
  // The title's colour is read from the label's WindowText palette role.
  static QColor TitleColor() { return Control("Label1")->palette().color(QPalette::WindowText); }
  testing::Recorder recorder;
};

// One row of the parameterised message test: the function that shows the message, and what the
// bubble must then display.
struct MessageCase {
  const char* name;
  void (*say)();
  const char* title;
  const char* body;
  QColor titleColor;
  // Whether the picture named "affe" must be visible for this message.
  bool picture;
};

class BubbleMessages : public BubbleFixture, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(BubbleMessages, ShowTitleBodyColourAndPicture) {
  const MessageCase& c = GetParam();
  c.say();
  ASSERT_NE(Bubble::Instance(), nullptr);
  // The texts are there at once, before any activation arrives.
  EXPECT_EQ(Control("Label1")->text().toStdString(), c.title);
  // Settling lets the window show and activate, so the checks below see the bubble as it looks
  // once it is on screen.
  testing::Settle();
  EXPECT_TRUE(Bubble::Instance()->isVisible());
  EXPECT_EQ(Control("Label1")->text().toStdString(), c.title);
  EXPECT_EQ(Control("Label2")->text().toStdString(), c.body);
  EXPECT_EQ(TitleColor(), c.titleColor);
  EXPECT_EQ(Control("affe")->isVisible(), c.picture);
  // None of the four messages is a yes/no question, so every answer control stays hidden; the
  // streamed name tells which one failed.
  for (const char* answer : {"labelYes", "labelNo", "Image1", "Image2"})
    EXPECT_FALSE(Control(answer)->isVisible()) << answer;
  // The shown title is also kept in program state, and the yes/no flag stays False16 for every
  // message.
  EXPECT_EQ(State().assistant.AssistantTitle, c.title);
  EXPECT_EQ(State().assistant.AssistantAskYesNo, False16);
}

INSTANTIATE_TEST_SUITE_P(
    Assistant, BubbleMessages,
    ::testing::Values(
        MessageCase{"RudeModeWarning", SayRudeModeWarning, "Hey jerk...",
                    "If i were you, i would think about that... In the rude mode i am not very "
                    "nice *whoah-hehe* it's dangerous for your health to use this mode...(i am "
                    "not kidding)",
                    Qt::red, false},
        MessageCase{"NoNewerVersion", SayNoNewerVersion, "Sorry, but...",
                    "...there is no newer version available as you already have.Try again some "
                    "hours later.",
                    Qt::black, false},
        MessageCase{"RudeGreeting", SayRudeGreeting, "WOW! I CAN SEE YOU !",
                    "Since the last Scanprogress i can see you! You're a beauty *ROFL*", Qt::red,
                    true},
        MessageCase{"DriveNotReady", SayDriveNotReady, "Drive is not ready !",
                    "If this is a Floppydrive, a CD-ROM or a removable media drive, please "
                    "insert a disk.",
                    Qt::red, false}),
    [](const ::testing::TestParamInfo<MessageCase>& param) {
      // The row's name becomes the test's suffix, for example
      // Assistant/BubbleMessages.RudeGreeting.
      return std::string(param.param.name);
    });

TEST_F(BubbleFixture, IsShapedLikeItsPictureAndOpensAtItsPlace) {
  SayNoNewerVersion();
  testing::Settle();
  Bubble* bubble = Bubble::Instance();
  // The mask is the bubble's visible shape. It is not empty, it is made of more than one
  // rectangle, and it differs from the full window rectangle, so it follows the picture's outline.
  const QRegion shape = bubble->mask();
  EXPECT_FALSE(shape.isEmpty());
  EXPECT_GT(shape.rectCount(), 1);
  EXPECT_NE(shape, QRegion(bubble->rect()));
  EXPECT_TRUE(shape.contains(QPoint(100, 60)));   // inside the speech bubble
  EXPECT_FALSE(shape.contains(QPoint(20, 300)));  // below it, left of the assistant
  EXPECT_TRUE(shape.contains(QPoint(216, 320)));  // the close spot
  // 299 x 355 pixels. The position below is 6000 and 300 twips divided by 15 twips per pixel,
  // giving 400 and 20.
  EXPECT_EQ(bubble->size(), QSize(299, 355));
  EXPECT_EQ(bubble->pos(), QPoint(400, 20));  // 6000, 300 twips
}

// The first message shows the picture; after a close, a message without a picture must open a
// bubble in which it is hidden.
TEST_F(BubbleFixture, PictureOfTheRudeGreetingIsGoneInTheNextBubble) {
  SayRudeGreeting();
  testing::Settle();
  EXPECT_TRUE(Control("affe")->isVisible());
  CloseBubble();
  SayDriveNotReady();
  testing::Settle();
  EXPECT_FALSE(Control("affe")->isVisible());
}

TEST_F(BubbleFixture, SoundPlaysOnEachActivationOnlyWhenSwitchedOn) {
  // Runs one round with sound on and one with it off. Each round opens a fresh bubble, so any
  // sound from that bubble's first activation is already recorded before the explicit OnActivated
  // call.
  for (int16_t sound : {True16, False16}) {
    State().settings.SoundAssistant = sound;
    SayNoNewerVersion();
    testing::Settle();
    // Counting here isolates the single sound that the extra activation itself must add.
    const std::size_t before = recorder.CallsStartingWith("sound").size();
    Bubble::Instance()->OnActivated();  // becoming the active window once more
    const auto played = recorder.CallsStartingWith("sound");
    EXPECT_EQ(played.size() - before, sound == True16 ? 1u : 0u);
    // Every sound call recorded in the round, including one from the first activation, must carry
    // the same text.
    for (const auto& call : played) EXPECT_EQ(call, "sound 115/1");
    if (sound == False16) {
      // With sound off, no sound call is recorded at all, not even when the bubble first
      // activates.
      EXPECT_TRUE(played.empty());
    }
    CloseBubble();
    // Clearing keeps the sound-on round's calls out of the sound-off checks.
    recorder.calls.clear();
  }
}

// Label4 stores the place and closes the bubble; Label3 only closes it.
TEST_F(BubbleFixture, KeepSpotRemembersThePlaceInTwipsAndCloses) {
  SayNoNewerVersion();
  testing::Settle();
  Bubble::Instance()->move(100, 50);
  testing::Settle();
  Bubble::Instance()->findChild<ui::HotLabel*>("Label4")->clicked();
  testing::Settle();
  EXPECT_EQ(Bubble::Instance(), nullptr);
  // The move to 100, 50 pixels is stored as 1500, 750 twips, at 15 twips per pixel.
  EXPECT_EQ(State().assistantPosition.left, 1500);
  EXPECT_EQ(State().assistantPosition.top, 750);

  SayNoNewerVersion();
  testing::Settle();
  EXPECT_EQ(Bubble::Instance()->pos(), QPoint(400, 20));  // the remembered place is not used
  // Label3 also closes the bubble but stores nothing. Had it stored the default place of 400
  // pixels, the left value would read 6000 instead of 1500.
  Bubble::Instance()->findChild<ui::HotLabel*>("Label3")->clicked();
  testing::Settle();
  EXPECT_EQ(Bubble::Instance(), nullptr);
  EXPECT_EQ(State().assistantPosition.left, 1500);
}

}  // namespace
}  // namespace kestrelon::config

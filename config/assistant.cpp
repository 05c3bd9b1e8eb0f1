/*
 * Each Say procedure builds a Message and passes it to Say, which resets the assistant fields in
 * State().assistant, writes the colour, picture flag, title and body there, and then shows the
 * bubble that reads them. No message here sets AssistantAskYesNo, so after the reset every one of
 * them shows without Yes and No.
 */
#include "assistant.h"

#include "app/core/program_state.h"
#include "bubble.h"

namespace kestrelon::config {

namespace {

struct Message {
  uint32_t titleColor;
  bool showPicture;
  const char* title;
  const char* body;
};

// The reset comes first so that a Yes/No request or a picture left by an earlier message does not
// carry over. The fields must all be written before ShowBubble, because the bubble reads State()
// when it shows.
void Say(const Message& message) {
  ResetAssistant();
  auto& assistant = State().assistant;
  assistant.AssistantTitleColor = message.titleColor;
  // The state keeps its flags as True16/False16, not as bool.
  assistant.AssistantShowPicture = message.showPicture ? True16 : False16;
  assistant.AssistantTitle = message.title;
  assistant.AssistantBody = message.body;
  Bubble::ShowBubble();
}

}  // namespace

void ResetAssistant() {
  auto& assistant = State().assistant;
  assistant.AssistantTitleColor = AssistantBlack;
  assistant.AssistantAskYesNo = False16;
  assistant.AssistantAnswer = False16;
  assistant.AssistantShowPicture = False16;
}

void SayRudeModeWarning() {
  Say({AssistantRed, false, "Hey jerk...",
       "If i were you, i would think about that... "
       "In the rude mode i am not very nice *whoah-hehe* "
       "it's dangerous for your health to use this mode..."
       "(i am not kidding)"});
}

void SayNoNewerVersion() {
  Say({AssistantBlack, false, "Sorry, but...",
       "...there is no newer version available as you already have."
       "Try again some hours later."});
}

void SayRudeGreeting() {
  Say({AssistantRed, true, "WOW! I CAN SEE YOU !",
       "Since the last Scanprogress i can see you! You're a beauty *ROFL*"});
}

void SayDriveNotReady() {
  Say({AssistantRed, false, "Drive is not ready !",
       "If this is a Floppydrive, a CD-ROM or a removable media drive, please insert a disk."});
}

}  // namespace kestrelon::config

// The talking assistant's messages. Each procedure fills the current message
// (State().assistant) and shows the bubble; the configuration panel and the live update call
// them where the assistant has something to say.
#ifndef KESTRELON_CONFIG_ASSISTANT_H
#define KESTRELON_CONFIG_ASSISTANT_H

#include <cstdint>

namespace kestrelon::config {

// Title colours, 0x00BBGGRR.
inline constexpr uint32_t AssistantBlack = 0;
inline constexpr uint32_t AssistantRed = 255;

// Black title, no Yes/No, no answer, no picture; title and body stay as they are.
void ResetAssistant();

// "Hey jerk...": the rude manner has just been chosen on the configuration panel.
void SayRudeModeWarning();
// "Sorry, but...": the live update found nothing newer.
void SayNoNewerVersion();
// "WOW! I CAN SEE YOU !", with the assistant's picture: the assistant page in the rude manner.
void SayRudeGreeting();
// "Drive is not ready !": the folder tree met a drive that cannot be read.
void SayDriveNotReady();

}  // namespace kestrelon::config

#endif

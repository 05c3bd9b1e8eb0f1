// The talking assistant's pictures: the speech bubble with its mask, the assistant's close-up
// (staring) and portrait (calm), and the face of the bubble's answer buttons.
#ifndef KESTRELON_TOOLS_MEDIA_ART_BUBBLE_H
#define KESTRELON_TOOLS_MEDIA_ART_BUBBLE_H

#include <QImage>

namespace kestrelon::art {

QImage BubblePicture();
QImage BubbleMask();
QImage AssistantCloseUp();
QImage AssistantPortrait();
QImage BubbleButton();

}  // namespace kestrelon::art

#endif

// The compiled-in media: sounds under ":/wave/<id>.wav", pictures under ":/pictures/".
#ifndef KESTRELON_RESOURCES_MEDIA_MEDIA_RESOURCES_H
#define KESTRELON_RESOURCES_MEDIA_MEDIA_RESOURCES_H

namespace kestrelon {

// Registers the media with Qt's resource system; call once before the first use.
void InitMediaResources();

}  // namespace kestrelon

#endif

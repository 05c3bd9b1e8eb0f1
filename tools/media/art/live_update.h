// The live-update window's pictures: the banner behind its title, the download and globe
// pictures beside its progress rows and its link, and the face of the "Connect to Server" link.
#ifndef KESTRELON_TOOLS_MEDIA_ART_LIVE_UPDATE_H
#define KESTRELON_TOOLS_MEDIA_ART_LIVE_UPDATE_H

#include <QImage>

namespace kestrelon::art {

QImage UpdateBanner();
QImage UpdateDownload();
QImage UpdateGlobe();
QImage UpdateButton();

}  // namespace kestrelon::art

#endif

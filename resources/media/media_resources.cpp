#include "media_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must stand outside every namespace.
static void InitMedia() { Q_INIT_RESOURCE(media); }

namespace kestrelon {

void InitMediaResources() { InitMedia(); }

}  // namespace kestrelon

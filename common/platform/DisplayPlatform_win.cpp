#include "Platform.h"

namespace Platform {

// Windows has one display platform: nothing to choose.
void chooseDisplayPlatform() { }

} // namespace Platform

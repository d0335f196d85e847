#include "viewer/startup/settings.h"

namespace kavo {

ViewSettings settings;

}  // namespace kavo

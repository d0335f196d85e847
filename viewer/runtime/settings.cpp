#include "viewer/runtime/settings.h"

namespace kavo {

ViewSettings settings;

}  // namespace kavo

#include "viewer/readers/show_file.h"

namespace kavo {

ImageHeader image_header;
WorkAreas work_areas;

}  // namespace kavo

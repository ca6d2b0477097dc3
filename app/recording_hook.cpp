#include "app/recording_hook.h"

namespace airplot {

// Nothing is recorded yet: the background worker plugs in here.
void start_recording(Display*, Window) {}

}  // namespace airplot

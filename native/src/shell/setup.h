// The start-up hook: runs once on the main thread when the windows exist.
#pragma once

#include "framework/app.h"

namespace tolvo {

void setup_app(const App& app);

}  // namespace tolvo

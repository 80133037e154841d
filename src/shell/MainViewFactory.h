#pragma once
// The screen the window shows while someone is signed in.
#include "views/start/RootView.h"

namespace vl {

MainViewFactory standardMainView();

} // namespace vl

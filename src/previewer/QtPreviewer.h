#pragma once

// The engine's preview window as a small Qt window. The application installs it once; from then on
// every task whose preview bit is set shows its encoded pictures in a window of its own.

#include <memory>

#include "engine/Previewer.h"

namespace marvo {

// A preview window that appears with the first frame it is given. Needs a QApplication; without one
// ShowFrame answers false.
std::unique_ptr<TPreviewer> CreateQtPreviewer();

// Makes the engine create its preview windows with CreateQtPreviewer.
void InstallQtPreviewer();

}  // namespace marvo

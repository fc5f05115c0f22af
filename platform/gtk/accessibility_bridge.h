// The GTK backend and the accessibility bridge (at-spi2-atk), which GTK starts
// in gtk_init and which carries what the window does to screen readers. Kept
// apart so that D-Bus's and AT-SPI's headers stay out of the rest of the backend.
#pragma once

#include <chrono>

namespace platform {

// The bridge registers the program with the accessibility registry from the
// main loop, then asks the registry who listens, and until the answer comes it
// passes nothing on: a window shown before then appears and takes the focus
// unheard. Runs the main loop until the bridge has its answer, or for at most
// bound; returns at once where no bridge runs.
void awaitAccessibilityRegistration(std::chrono::milliseconds bound);

}  // namespace platform

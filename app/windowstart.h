// The window started as its command line asks: the port in the box, the link opened at once.
#pragma once

#include "windowoptions.h"

class TForm1;

namespace quindle {

// Puts the options' port in the port box, and with connect has the event loop click the tick
// button as soon as it runs, which is after the window is shown when this is called before
// show(): the link opens, or fails, exactly as on the user's click, with the "Reset the PIC now."
// box. Options with nothing set change nothing.
void startwindow(TForm1& form, const WindowOptions& options);

} // namespace quindle

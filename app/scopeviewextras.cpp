// The large scope view, as the screen's context menu and its shortcut reach it.
#include "unit1.h"

void TForm1::addscopeviewextras() {}

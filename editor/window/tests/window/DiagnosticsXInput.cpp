// The real X input driver of the control window tests, compiled into this program too.
#include "controls/tests/window/XInputDriver.cpp"

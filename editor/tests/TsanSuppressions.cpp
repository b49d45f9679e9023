// The editor window tests shape text through Pango and open windows: the same library reports
// are left out as in the other editor tests (the OpenGL driver stays loaded: the GUI environment).
#include "ui/tests/TsanSuppressions.h"

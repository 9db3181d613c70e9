#pragma once

#include "pages/params/param_page_frame.h"

// The change-parameter page's frame interface over the program's main frame while that is the
// main window; null otherwise. Every page's services come from ProgramPageFrame().
IParamPageFrame *ProgramParamPageFrame();

// Every unit of the library. Including this header starts the library before main.
#pragma once

#include "pelrin/colour/pl_col.h"
#include "pelrin/start/pelrin.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/start/startup.h"
#include "pelrin/drivers/drv_1516.h"
#include "pelrin/drivers/drv_2432.h"
#include "pelrin/drivers/drv_vesa.h"
#include "pelrin/font/pl_font.h"
#include "pelrin/image/pl_fx.h"
#include "pelrin/image/formats/formats.h"
#include "pelrin/image/pl_image.h"
#include "pelrin/image/pnglib.h"
#include "pelrin/machine/machine.h"
#include "pelrin/platform/newfrontier.h"
#include "pelrin/platform/random.h"
#include "pelrin/platform/stream32.h"
#include "pelrin/timer/timebase.h"

namespace pelrin {
// Being static, this gives every source file that includes the header its own instance, so the
// constructor runs once per such file. Globals defined below the include are initialised after it;
// those above it are initialised before.
static library_starter library_starter_instance;
}

// The core unit: images, surfaces, primitives, drivers and modes, variant switching, span
// kernels, text screen, screens, failure reporting. Each part has its own header; this one
// gathers them.
#pragma once

#include "pelrin/core/drivers.h"
#include "pelrin/core/failure.h"
#include "pelrin/core/images.h"
#include "pelrin/core/kernels.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/primitives.h"
#include "pelrin/start/screen.h"
#include "pelrin/core/surfaces.h"
#include "pelrin/core/switching.h"
#include "pelrin/drivers/textscreen.h"

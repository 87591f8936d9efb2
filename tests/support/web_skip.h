// Tests that need what a WebAssembly program cannot have (a child process, a pseudo-terminal, the
// processor identification instruction) say so at their start: in that build they are skipped
// with the reason, everywhere else the line does nothing.
#pragma once

#include <gtest/gtest.h>

#ifdef __EMSCRIPTEN__
#define PELRIN_NOT_IN_WEBASSEMBLY(needs) GTEST_SKIP() << "skipped in the WebAssembly build: it needs " needs
#else
#define PELRIN_NOT_IN_WEBASSEMBLY(needs) static_cast<void>(0)
#endif

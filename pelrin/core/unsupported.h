// The report of a request that has no routine: a combination of operation, source depth,
// destination depth and surface kind that the library cannot do draws nothing, and an effect on
// an image of a depth it has no kernel for changes no pixel (it returns its error code). Either
// says so on standard error once per combination when the PELRIN_DEBUG setting is on (any value
// but empty or 0) and always in the checked build.
#pragma once

#include <cstdint>

namespace pelrin {

enum class surface_kind : uint8_t { linear, banked };

// Reports (once) that `operation` has no routine from `from_bpp` (0: no source, as for fills)
// onto a `to_bpp` surface of `kind`. Returns false, for use as `return report_unsupported(...)`.
bool report_unsupported(const char* operation, int32_t from_bpp, int32_t to_bpp, surface_kind kind);

// Reports (once) that the effect `operation` has no kernel for `bpp`-bit images. Returns false.
bool report_unsupported_effect(const char* operation, int32_t bpp);

// Whether reports are written (the setting, read once, or the checked build).
bool unsupported_reports_on();

} // namespace pelrin

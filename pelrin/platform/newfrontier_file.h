// Test access to the file transfer of large blocks (BlockReadWrite32 is declared in newfrontier.h).
#pragma once

#include <cstdint>

namespace pelrin {

// Size of one transfer through the bounce buffer.
constexpr uint32_t block_transfer_chunk = 32768;

// While false, the bounce buffer cannot be had and BlockReadWrite32 moves nothing, as when the
// ordinary heap is exhausted. Returns the previous setting.
bool set_bounce_buffer_available(bool available);

} // namespace pelrin

// How much memory this process holds, for the soak benchmark and the runner's `stats`.
#pragma once
#include <cstdint>

namespace korv {

/// Resident set size of this process in KiB; 0 when the system does not say.
std::uint64_t residentMemoryKb();

/// Heap memory in use (allocated and not yet freed) in KiB: the sanitizer's count in a
/// sanitizer build, the C library's otherwise; 0 when neither says.
std::uint64_t heapInUseKb();

}  // namespace korv

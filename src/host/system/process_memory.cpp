// Resident memory from /proc on Linux and from the process's counters on Windows.
#include "host/system/process_memory.h"

#if defined(_WIN32)
// windows.h first: psapi.h needs its types. Version 2 takes the counters from kernel32.
#include <windows.h>

#define PSAPI_VERSION 2
#include <psapi.h>
#else
#include <malloc.h>
#include <unistd.h>

#include <fstream>
#endif

#if !defined(_WIN32)
// Present only when a sanitizer runtime is linked in.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
#endif

namespace korv {

std::uint64_t residentMemoryKb() {
#if defined(_WIN32)
  PROCESS_MEMORY_COUNTERS counters{};
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize / 1024;
#else
  // statm: total and resident size, in pages.
  std::ifstream in("/proc/self/statm");
  std::uint64_t total = 0, resident = 0;
  if (!(in >> total >> resident)) return 0;
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? resident * static_cast<std::uint64_t>(page) / 1024 : 0;
#endif
}

std::uint64_t heapInUseKb() {
#if defined(_WIN32)
  return 0;
#else
  if (__sanitizer_get_current_allocated_bytes)
    return __sanitizer_get_current_allocated_bytes() / 1024;
#if defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  return (info.uordblks + info.hblkhd) / 1024;
#else
  return 0;
#endif
#endif
}

}  // namespace korv

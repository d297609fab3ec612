// The system's handle of one held lock: a file descriptor under flock() on Linux, a mutex handle on
// Windows. The one place where the two differ in a header.
#pragma once

namespace ferd {

#ifdef _WIN32
using NativeLock = void*;  // HANDLE
inline constexpr NativeLock kNoNativeLock = nullptr;
#else
using NativeLock = int;  // file descriptor
inline constexpr NativeLock kNoNativeLock = -1;
#endif

}  // namespace ferd

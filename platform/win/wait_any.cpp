// WaitAny as one WaitForMultipleObjects over the handles given.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/waitable.h"

namespace ferd {

WaitAnyResult WaitAny(std::span<const NativeWaitable> waitables,
                      std::optional<std::chrono::milliseconds> timeout) {
    std::vector<HANDLE> handles;
    std::vector<std::size_t> indices;  // the caller's index of each handle
    for (std::size_t i = 0; i < waitables.size(); ++i) {
        if (waitables[i] != kNoWaitable) {
            handles.push_back(waitables[i]);
            indices.push_back(i);
        }
    }
    // INFINITE is a value too: a long time-out stays just below it.
    const DWORD timeoutMs =
        timeout ? static_cast<DWORD>(std::clamp<long long>(timeout->count(), 0, INFINITE - 1))
                : INFINITE;
    if (handles.empty() || handles.size() > MAXIMUM_WAIT_OBJECTS) {
        if (handles.empty() && timeout) {
            ::Sleep(timeoutMs);
            return {.status = WaitAnyStatus::TimedOut};
        }
        return {.status = WaitAnyStatus::Failed};
    }
    // The lowest ready handle is reported, as on Linux.
    const DWORD result = ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()),
                                                  handles.data(), FALSE, timeoutMs);
    if (result == WAIT_TIMEOUT) {
        return {.status = WaitAnyStatus::TimedOut};
    }
    if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + handles.size()) {
        return {.status = WaitAnyStatus::Ready, .index = indices[result - WAIT_OBJECT_0]};
    }
    return {.status = WaitAnyStatus::Failed};
}

}  // namespace ferd

// The GUI thread as the toolkit-free layer sees it: whether the caller runs on it, and a queue
// of calls onto it. The Qt window and the Windows dialog each give one.
#pragma once

#include <functional>

namespace ferd {

class IGuiThread {
public:
    virtual ~IGuiThread() = default;
    // Any thread.
    [[nodiscard]] virtual bool IsCurrent() const = 0;
    // Any thread. Queues call to run on the GUI thread; a call still queued when the window goes
    // is dropped without running.
    virtual void Post(std::function<void()> call) = 0;
};

}  // namespace ferd

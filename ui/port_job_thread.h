// CPortJobThread: one thread that runs the window's port jobs (listings, lock and open, close)
// one after another, so that a MIDI service that takes seconds to answer never holds the GUI
// thread. No toolkit; results go back to the GUI thread through the caller's own means.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ferd {

class CPortJobThread {
public:
    // GUI thread. A thread that cannot start leaves the jobs to run on the caller's thread.
    CPortJobThread();
    // GUI thread. Runs what is queued, then joins: a job inside the MIDI service is waited for,
    // since what it touches lives no longer than its owner.
    ~CPortJobThread();
    CPortJobThread(const CPortJobThread&) = delete;
    CPortJobThread& operator=(const CPortJobThread&) = delete;

    // GUI thread. Queues job after those already queued; runs it at once without a thread.
    void Queue(std::function<void()> job);

private:
    // The job thread.
    void Run();

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<std::function<void()>> m_Jobs;  // guarded by m_Mutex
    bool m_bStopping = false;                  // guarded by m_Mutex
    std::thread m_Thread;
};

}  // namespace ferd

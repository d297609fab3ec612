// The port job thread: a queue, a wake-up and a join.
#include "ui/port_job_thread.h"

#include <system_error>
#include <utility>

namespace ferd {

CPortJobThread::CPortJobThread() {
    try {
        m_Thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // Without a thread the jobs run where they are queued: slow, but nothing is left undone.
    }
}

CPortJobThread::~CPortJobThread() {
    {
        const std::lock_guard lock(m_Mutex);
        m_bStopping = true;
    }
    m_Changed.notify_all();
    if (m_Thread.joinable()) {
        m_Thread.join();
    }
}

void CPortJobThread::Queue(std::function<void()> job) {
    if (!m_Thread.joinable()) {
        job();
        return;
    }
    {
        const std::lock_guard lock(m_Mutex);
        m_Jobs.push_back(std::move(job));
    }
    m_Changed.notify_all();
}

void CPortJobThread::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_Mutex);
            m_Changed.wait(lock, [this] { return m_bStopping || !m_Jobs.empty(); });
            if (m_Jobs.empty()) {
                return;  // stopping, and every job has run
            }
            job = std::move(m_Jobs.front());
            m_Jobs.pop_front();
        }
        job();
    }
}

}  // namespace ferd

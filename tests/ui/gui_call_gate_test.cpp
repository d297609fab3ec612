// The GUI call gate: calls from a worker run on the GUI thread in order and are waited for; a
// closed gate releases its waiters and runs nothing more.
#include <gtest/gtest.h>

#include <QObject>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "ui/gui_call_gate.h"

namespace ferd {
namespace {

constexpr int kPatienceMs = 60000;

// The GUI thread of a context object, as the Qt window gives it: calls queued on the object and
// dropped with it.
class CContextThread : public IGuiThread {
public:
    explicit CContextThread(QObject& context) : m_Context(context) {}
    bool IsCurrent() const override { return QThread::currentThread() == m_Context.thread(); }
    void Post(std::function<void()> call) override {
        QMetaObject::invokeMethod(&m_Context, std::move(call), Qt::QueuedConnection);
    }

private:
    QObject& m_Context;
};

TEST(GuiCallGate, WorkerCallsRunOnTheGuiThreadInOrderAndAreWaitedFor) {
    QObject context;
    CContextThread gui(context);
    CGuiCallGate gate(gui);
    std::vector<int> seen;  // touched on the GUI thread only
    std::atomic<bool> allOnGuiThread{true};
    std::atomic<bool> returnedAfterRunning{true};
    std::atomic<bool> finished{false};

    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            int ran = -1;
            gate.Run([&, i] {
                allOnGuiThread = allOnGuiThread && QThread::currentThread() == context.thread();
                seen.push_back(i);
                ran = i;
            });
            returnedAfterRunning = returnedAfterRunning && ran == i;
        }
        finished = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, kPatienceMs));
    worker.join();

    ASSERT_EQ(seen.size(), 50u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], static_cast<int>(i));
    }
    EXPECT_TRUE(allOnGuiThread);
    EXPECT_TRUE(returnedAfterRunning);
}

TEST(GuiCallGate, RunUntilDoneWaitsForTheCompletion) {
    QObject context;
    CContextThread gui(context);
    CGuiCallGate gate(gui);
    CGuiCallGate::Completion later;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        gate.RunUntilDone([&](CGuiCallGate::Completion done) { later = std::move(done); });
        returned = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(later); }, kPatienceMs));
    QTest::qWait(20);
    EXPECT_FALSE(returned);  // the box is still open
    later();
    EXPECT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, kPatienceMs));
    worker.join();
}

TEST(GuiCallGate, ClosingReleasesAWaiterAndLaterCallsRunNothing) {
    std::atomic<int> ran{0};
    std::atomic<bool> firstReturned{false};
    std::thread worker;
    {
        QObject context;
        CContextThread gui(context);
        CGuiCallGate gate(gui);
        worker = std::thread([&] {
            // Never completed: only the closing can end this wait.
            gate.RunUntilDone([&](CGuiCallGate::Completion) { ++ran; });
            firstReturned = true;
            gate.Run([&] { ++ran; });
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ran.load() == 1; }, kPatienceMs));
        gate.Close();
        worker.join();  // the GUI thread may wait for the worker once the gate is closed
        EXPECT_TRUE(firstReturned);
        EXPECT_TRUE(gate.IsClosed());
    }
    QTest::qWait(10);
    EXPECT_EQ(ran.load(), 1);
}

TEST(GuiCallGate, ACallQueuedWhenTheGateClosesIsDroppedWithItsContext) {
    std::atomic<bool> ran{false};
    std::thread worker;
    {
        auto context = std::make_unique<QObject>();
        CContextThread gui(*context);
        CGuiCallGate gate(gui);
        std::atomic<bool> started{false};
        worker = std::thread([&] {
            started = true;
            gate.Run([&] { ran = true; });
        });
        // The GUI thread does not turn its loop, so the call stays queued.
        while (!started) {
            std::this_thread::yield();
        }
        gate.Close();
        worker.join();
        context.reset();
    }
    QTest::qWait(10);
    EXPECT_FALSE(ran);
}

TEST(GuiCallGate, OnTheGuiThreadACallRunsAtOnce) {
    QObject context;
    CContextThread gui(context);
    CGuiCallGate gate(gui);
    bool ran = false;
    gate.Run([&] { ran = true; });
    EXPECT_TRUE(ran);
    bool started = false;
    gate.RunUntilDone([&](CGuiCallGate::Completion) { started = true; });  // does not wait
    EXPECT_TRUE(started);
}

}  // namespace
}  // namespace ferd

// The bounded JACK open over stand-ins for libjack's open: one that answers, one that refuses,
// one that hangs until the test lets it go.
#include "midi/jack/jack_open_call.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "midi/jack/jack_midi_client.h"
#include "platform/user_turn.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

jack_client_t* FakeClient() {
    static int token = 0;
    return reinterpret_cast<jack_client_t*>(&token);
}

// An open that blocks until Release, as one stuck on libjack's database lock; what it closed
// after it came back is counted. Shared with the open's thread, which may outlive the call.
struct StuckOpen {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int opens = 0;
    int closes = 0;

    void Release() {
        {
            const std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
    bool AwaitClose(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [this] { return closes > 0; });
    }
};

JackOpenCalls Calls(const std::shared_ptr<StuckOpen>& stuck) {
    return {.open =
                [stuck](const char*, jack_options_t, jack_status_t* status) {
                    std::unique_lock lock(stuck->mutex);
                    ++stuck->opens;
                    stuck->changed.wait(lock, [&] { return stuck->released; });
                    *status = jack_status_t{};
                    return FakeClient();
                },
            .close =
                [stuck](jack_client_t*) {
                    {
                        const std::lock_guard lock(stuck->mutex);
                        ++stuck->closes;
                    }
                    stuck->changed.notify_all();
                }};
}

class JackOpenCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ferd-jack-open-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    JackOpenRequest Request(std::chrono::milliseconds limit, std::chrono::milliseconds turnLimit) {
        return {.clientName = "FerdUpdator test",
                .options = JackNoStartServer,
                .turnFolder = folder,
                .limit = limit,
                .turnLimit = turnLimit,
                .stuck = stuckFlag};
    }
    [[nodiscard]] bool TurnFree() const { return CUserTurn::Wait(folder, "jack-open", 0ms).Held(); }

    std::filesystem::path folder;
    std::shared_ptr<std::atomic<bool>> stuckFlag = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(JackOpenCallTest, AnOpenThatReturnsIsPassedOnWithItsStatus) {
    struct Case {
        jack_client_t* client;
        jack_status_t status;
    };
    for (const Case& c :
         {Case{FakeClient(), jack_status_t{}},
          Case{nullptr, static_cast<jack_status_t>(JackFailure | JackServerFailed)}}) {
        const JackOpenResult result = OpenJackClientWithin(
            Request(5s, 5s), {.open =
                                  [&c](const char*, jack_options_t, jack_status_t* status) {
                                      *status = c.status;
                                      return c.client;
                                  },
                              .close = [](jack_client_t*) { ADD_FAILURE() << "nothing is late"; }});
        EXPECT_EQ(result.client, c.client);
        EXPECT_EQ(result.status, c.status);
        EXPECT_FALSE(result.gaveUp);
        EXPECT_FALSE(stuckFlag->load());
        EXPECT_TRUE(TurnFree()) << "the turn ends with the open";
    }
}

TEST_F(JackOpenCallTest, AnOpenThatHangsIsGivenUpAndLetsTheTurnGoAtItsLimit) {
    auto stuck = std::make_shared<StuckOpen>();
    std::atomic<bool> freeBeforeGivingUp{false};
    std::thread other([&] {
        // Past the turn's limit, before the open's: another updater gets its turn.
        std::this_thread::sleep_for(400ms);
        freeBeforeGivingUp.store(TurnFree());
    });
    const auto started = Clock::now();
    const JackOpenResult result = OpenJackClientWithin(Request(800ms, 200ms), Calls(stuck));
    const auto took = Clock::now() - started;
    other.join();
    EXPECT_TRUE(freeBeforeGivingUp.load());
    EXPECT_EQ(result.client, nullptr);
    EXPECT_TRUE(result.gaveUp);
    EXPECT_GE(took, 800ms);
    EXPECT_LT(took, 5s) << "the caller has its answer at the limit, not when the open returns";
    // Another updater is not held up by the open that is still stuck.
    EXPECT_TRUE(TurnFree());
    EXPECT_TRUE(stuckFlag->load());

    // Meanwhile a second open is refused at once, without a second stuck call.
    const JackOpenResult again = OpenJackClientWithin(Request(5s, 5s), Calls(stuck));
    EXPECT_TRUE(again.gaveUp);
    {
        const std::lock_guard lock(stuck->mutex);
        EXPECT_EQ(stuck->opens, 1);
    }

    // The open that comes back late closes its client itself; the next open may go again.
    stuck->Release();
    EXPECT_TRUE(stuck->AwaitClose(5s));
    for (const auto giveUp = Clock::now() + 5s; stuckFlag->load() && Clock::now() < giveUp;) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(stuckFlag->load());
}

TEST_F(JackOpenCallTest, TheTurnIsHeldWhileTheOpenRunsWithinItsLimit) {
    auto stuck = std::make_shared<StuckOpen>();
    std::atomic<bool> turnWasHeld{false};
    std::thread watcher([&] {
        // While the open hangs within the turn's limit, the turn is its own.
        std::this_thread::sleep_for(100ms);
        turnWasHeld.store(!TurnFree());
        stuck->Release();
    });
    const JackOpenResult result = OpenJackClientWithin(Request(5s, 3s), Calls(stuck));
    watcher.join();
    EXPECT_TRUE(turnWasHeld.load());
    EXPECT_EQ(result.client, FakeClient());
    EXPECT_FALSE(result.gaveUp);
    EXPECT_TRUE(TurnFree());
}

// The client's open says why it failed: a hang, not a missing server.
TEST(JackClientOpen, AHungOpenFailsAsTheServerNotAnswering) {
    auto stuck = std::make_shared<StuckOpen>();
    MidiOpenFailure failure = MidiOpenFailure::None;
    const auto client = CJackMidiClient::Open(
        {.clientName = "FerdUpdator test", .openCalls = Calls(stuck), .openLimit = 300ms},
        &failure);
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(failure, MidiOpenFailure::ServerHung);
    EXPECT_NE(MidiOpenFailureHint(failure).find("/dev/shm/jack_db-"), std::string::npos);
    stuck->Release();
    // The open's thread first waits for the user's turn, which another JACK program of ours on the
    // machine may hold up to its 5 s limit.
    EXPECT_TRUE(stuck->AwaitClose(15s));
}

}  // namespace
}  // namespace ferd

// Many whole updates against the in-process simulator, each with a mix of faults drawn from a
// seed, each checked against what its faults must produce: the outcome, the request it ended at
// and every request sent before it, a bounded virtual time, and the flash when it completed.
// FERD_SOAK_SEED=<n> reruns the one case of that seed.
//
// A whole update sends some 1800 blocks, which under a sanitizer costs about a second; the faults
// lie among the first requests, so most cases stop the engine at the first block after their last
// fault (what follows is a fault-free update) and one in twenty runs to the end and checks the
// flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_limits.h"
#include "firmware/flash_plan.h"
#include "protocol/message_parsers.h"
#include "sim/device_simulator.h"
#include "tests/support/virtual_clock.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using sim::CountRange;
using sim::InitialFlash;
using sim::SimulatorConfig;
using std::chrono::milliseconds;

constexpr std::uint64_t kFirstSeed = 0x5EED0000;
constexpr int kCases = 200;
// Faults are drawn among the first replies and requests, so that most failing cases end early.
constexpr std::uint32_t kReplyWindow = 40;
constexpr std::uint32_t kWriteWindow = 60;
constexpr std::uint32_t kForever = 0xFFFFFFFF;
// Shorter than every wait (the block wait is the shortest), and longer than every wait.
constexpr milliseconds kDelayWithinWaits{999};
constexpr milliseconds kDelayBeyondWaits{61000};

// What the engine sends: a request the device answers, or one of the host's own answers.
struct Request {
    std::uint8_t command = 0;  // the maker command, or kIdentityRequest for the universal one
    std::uint32_t address = 0;
    bool operator==(const Request&) const = default;
};

struct RequestCounts {
    int identity = 0, begin = 0, read = 0, erase = 0, write = 0, finish = 0;
    bool operator==(const RequestCounts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RequestCounts& c) {
    return out << "identity " << c.identity << ", begin " << c.begin << ", read " << c.read
               << ", erase " << c.erase << ", write " << c.write << ", finish " << c.finish;
}

std::ostream& operator<<(std::ostream& out, const Request& r) {
    return out << "command " << int{r.command} << " at 0x" << std::hex << r.address << std::dec;
}

// Counts and classifies what the engine sends, hands it to the simulator, and brings the replies
// back through the virtual clock. Everything runs on the test's thread: RunUpdate waits on the
// virtual clock, which delivers the replies and lets the dispatcher drain them.
class CSoakHost final : public IEngineHost, public IEngineDisplay {
public:
    CSoakHost(sim::CDeviceSimulator& device, test::CVirtualClock& clock)
        : m_Device(device), m_Clock(clock) {}

    void Attach(CUpdateEngine& engine) { m_Engine = &engine; }

    SendResult SendSysEx(std::span<const std::uint8_t> message) override {
        Classify(message);
        milliseconds at{0};
        for (sim::SimReply& reply : m_Device.Receive(message)) {
            at += reply.delay;
            m_Clock.Schedule(at, [this, bytes = std::move(reply.bytes)]() mutable {
                m_Queue.push_back(std::move(bytes));
                m_Engine->ProcessReplies();
            });
        }
        if (abortAtWrite != 0 && counts.write == abortAtWrite) {
            m_Engine->Abort();
        }
        return SendResult::Sent;
    }
    std::optional<std::span<const std::uint8_t>> GetFrontMessage() override {
        if (m_Queue.empty()) {
            return std::nullopt;
        }
        return std::span<const std::uint8_t>(m_Queue.front());
    }
    void PopFrontMessage() override {
        if (!m_Queue.empty()) {
            m_Queue.pop_front();
        }
    }
    IEngineDisplay& Display() override { return *this; }
    void ShowErrorBox(ErrorId text) override { errorBoxes.push_back(text); }
    void UnlockControls() override { ++unlocks; }

    int abortAtWrite = 0;  // stop the engine when it sends this write request (0: never)
    RequestCounts counts;
    std::optional<Request> lastRequest;
    int otherMessages = 0;  // the host's answers to unsolicited messages
    std::vector<ErrorId> errorBoxes;
    int unlocks = 0;

private:
    void Classify(std::span<const std::uint8_t> message) {
        if (ParseIdentityRequest(message)) {
            ++counts.identity;
            lastRequest = Request{sysex::kIdentityRequest, 0};
            return;
        }
        const auto header = ParseHeader(message);
        if (!header || header->family != sysex::kMaker) {
            ++otherMessages;
            return;
        }
        Request request{header->command, 0};
        switch (header->command) {
            case sysex::kCmdBegin:
                ++counts.begin;
                break;
            case sysex::kCmdFinish:
                ++counts.finish;
                break;
            case sysex::kCmdRead:
                ++counts.read;
                break;
            case sysex::kCmdErase:
                ++counts.erase;
                request.address = ParseEraseRequest(message).value_or(EraseRequestFields{}).address;
                break;
            case sysex::kCmdWriteBlock:
                ++counts.write;
                request.address = ParseWriteBlock(message).value_or(WriteBlockFields{}).address;
                break;
            default:
                ++otherMessages;
                return;
        }
        lastRequest = request;
    }

    sim::CDeviceSimulator& m_Device;
    test::CVirtualClock& m_Clock;
    CUpdateEngine* m_Engine = nullptr;
    std::deque<std::vector<std::uint8_t>> m_Queue;
};

struct SoakCase {
    SimulatorConfig config;
    std::string description;
};

// What the faults must produce, worked out request by request from the protocol's rules.
struct Expectation {
    UpdateOutcome outcome;
    RequestCounts counts;
    Request last;
    bool ambiguous = false;  // a mix whose outcome the rules leave open: not used
    // The write request after which no fault is left, where the engine is stopped (0: none).
    int cutAtWrite = 0;
};

std::uint32_t CodeWord(const DeviceCode& code) {
    return (std::uint32_t{code[0]} << 24) | (std::uint32_t{code[1]} << 16) |
           (std::uint32_t{code[2]} << 8) | std::uint32_t{code[3]};
}

std::uint32_t BlocksOf(const FlashPlanRow& row, const CFirmwareSet& firmware) {
    const std::size_t size =
        row.size != 0 ? row.size : firmware.Find(static_cast<int>(row.imageId))->size();
    return static_cast<std::uint32_t>((size + limits::kBlockSize - 1) / limits::kBlockSize);
}

class COracle {
public:
    COracle(const SimulatorConfig& config, bool cut)
        : m_Config(config), m_Faults(config.faults), m_bCut(cut) {
        for (const CountRange& range :
             {m_Faults.dropReplies, m_Faults.delayReplies, m_Faults.garbleReplies,
              m_Faults.truncateReplies, m_Faults.unsolicitedAfterReplies}) {
            m_nLastFaultyReply = std::max(m_nLastFaultyReply, range.first == 0 ? 0 : range.last);
        }
    }

    Expectation Run() {
        const DeviceCode& code = m_Config.deviceCode;
        const bool identityLost =
            LostResending(Request{sysex::kIdentityRequest, 0}, m_Expect.counts.identity,
                          limits::kIdentityWait, limits::kIdentitySilence);
        if (m_Expect.ambiguous) {
            return m_Expect;
        }
        if (identityLost) {
            return Fail({Phase::Identify, Cause::TimedOut, 0, Limit::IdentityWait});
        }
        if (code != DeviceCode{0x6E, 0, 0, 0} && code != DeviceCode{0x6D, 0, 0, 0}) {
            return Fail({Phase::Identify, Cause::WrongDevice, 0, Limit::None, CodeWord(code)});
        }
        Send(Request{sysex::kCmdBegin, 0}, m_Expect.counts.begin);
        if (Lost(false)) {
            return Fail({Phase::Begin, Cause::TimedOut, 0, Limit::BeginWait});
        }
        if (m_Faults.notInUpdateMode) {
            return Fail({Phase::Begin, Cause::NotUpdateMode});
        }
        // Half a read reply still carries its marker: what the host makes of it is not a fault
        // this test decides.
        const auto halfRead = [this] {
            const std::uint32_t n = m_nReplies + 1;
            if (m_Faults.truncateReplies.Contains(n) && !m_Faults.dropReplies.Contains(n) &&
                !m_Faults.garbleReplies.Contains(n)) {
                m_Expect.ambiguous = true;
            }
        };
        const bool readLost = LostResending(Request{sysex::kCmdRead, 0}, m_Expect.counts.read,
                                            limits::kBootStampWait, limits::kReadSilence, halfRead);
        if (m_Expect.ambiguous) {
            return m_Expect;
        }
        if (readLost) {
            return Fail({Phase::BootStamp, Cause::TimedOut, 0, Limit::BootStampWait});
        }
        const bool keepBoot = m_Config.initialFlash == InitialFlash::CurrentBoot;

        for (std::size_t i = 0; i < kFlashPlan.size(); ++i) {
            const FlashPlanRow& row = kFlashPlan[i];
            const int step = static_cast<int>(i) + 1;
            if (row.address == 0 && keepBoot) {
                continue;
            }
            if (row.kind == RowKind::Erase) {
                for (int requests = 1;; ++requests) {
                    // The device counts every erase request it gets, a resent one too; the
                    // answer that arrives is the last one's.
                    std::uint32_t number = 0;
                    const bool lost = LostResending(
                        Request{sysex::kCmdErase, row.address}, m_Expect.counts.erase,
                        limits::kEraseWait, limits::kEraseSilence, [&] { number = ++m_nErases; });
                    if (m_Expect.ambiguous) {
                        return m_Expect;
                    }
                    if (lost) {
                        return Fail({Phase::Erase, Cause::TimedOut, step, Limit::EraseWait});
                    }
                    if (!m_Faults.failErases.Contains(number)) {
                        break;
                    }
                    if (requests == limits::kMaxEraseRequests) {
                        return Fail({Phase::Erase, Cause::DeviceError, step, Limit::EraseRequests});
                    }
                }
                // Every row ends with a fence; one that gets no reply leaves its row to be read
                // back, whose many replies this test does not number.
                if (!FenceAnswered() || m_Expect.ambiguous) {
                    m_Expect.ambiguous = true;
                    return m_Expect;
                }
                continue;
            }
            const std::uint32_t blocks = BlocksOf(row, *m_Config.firmware);
            for (std::uint32_t block = 0; block < blocks; ++block) {
                const std::uint32_t address = row.address + block * limits::kBlockSize;
                bool onDevice = false;  // an earlier send of this block was written
                for (int sends = 1;; ++sends) {
                    Send(Request{sysex::kCmdWriteBlock, address}, m_Expect.counts.write);
                    if (m_bCut && PastFaults()) {
                        m_Expect.cutAtWrite = m_Expect.counts.write;
                        m_Expect.outcome = UpdateOutcome::Aborted();
                        return m_Expect;
                    }
                    const std::uint32_t number = ++m_nWrites;
                    const bool refused = m_Faults.failWrites.Contains(number);
                    onDevice = onDevice || !refused;
                    const bool timedOut = Lost(true);
                    if (m_Expect.ambiguous) {
                        return m_Expect;
                    }
                    if (!timedOut && !refused) {
                        break;
                    }
                    // A fence reads the block: one the device holds is not sent again.
                    const bool answered = FenceAnswered();
                    if (m_Expect.ambiguous) {
                        return m_Expect;
                    }
                    if (!answered) {
                        m_Expect.ambiguous = true;  // its row is read back before the finish
                        return m_Expect;
                    }
                    if (onDevice) {
                        break;
                    }
                    if (sends == limits::kMaxBlockSends) {
                        return Fail({Phase::Write, timedOut ? Cause::TimedOut : Cause::DeviceError,
                                     step, Limit::BlockSends});
                    }
                }
            }
            if (!FenceAnswered() || m_Expect.ambiguous) {
                m_Expect.ambiguous = true;
                return m_Expect;
            }
        }
        Send(Request{sysex::kCmdFinish, 0}, m_Expect.counts.finish);
        if (Lost(false)) {
            return Fail({Phase::Finish, Cause::TimedOut, 0, Limit::FinishWait});
        }
        m_Expect.outcome = UpdateOutcome::Completed();
        return m_Expect;
    }

private:
    // No fault applies to any later reply, erase or block.
    bool PastFaults() const {
        const auto past = [](const CountRange& range, std::uint32_t count) {
            return range.first == 0 || range.last <= count;
        };
        return m_nLastFaultyReply <= m_nReplies && past(m_Faults.failErases, m_nErases) &&
               past(m_Faults.failWrites, m_nWrites);
    }

    void Send(const Request& request, int& count) {
        ++count;
        m_Expect.last = request;
    }

    // A request the engine sends again after each silence within its wait: true when the reply
    // to every send was lost. before runs ahead of each send's reply. A reply held back past the
    // silence would come as an extra answer to a later request: such a mix is not decided here.
    bool LostResending(const Request& request, int& count, milliseconds limit, milliseconds silence,
                       const std::function<void()>& before = {}) {
        const auto sends = (limit + silence - milliseconds{1}) / silence;
        for (int sent = 1;; ++sent) {
            Send(request, count);
            if (before) {
                before();
            }
            const std::uint32_t n = m_nReplies + 1;
            if (m_Faults.delayReplies.Contains(n) && m_Faults.delayBy >= silence) {
                m_Expect.ambiguous = true;
            }
            if (!Lost(false)) {
                return false;
            }
            if (sent >= sends) {
                return true;
            }
        }
    }

    // A fence's read, asked for once more when its reply does not come: true when one came. A
    // reply that comes late arrives while the engine waits for quiet, which this test does not
    // time.
    bool FenceAnswered() {
        for (int attempt = 1; attempt <= 2; ++attempt) {
            Send(Request{sysex::kCmdRead, 0}, m_Expect.counts.read);
            const std::uint32_t n = m_nReplies + 1;
            // Half a read reply still carries its marker, as at the boot stamp.
            const bool half = m_Faults.truncateReplies.Contains(n) &&
                              !m_Faults.dropReplies.Contains(n) &&
                              !m_Faults.garbleReplies.Contains(n);
            if (half ||
                (m_Faults.delayReplies.Contains(n) && m_Faults.delayBy >= limits::kFenceWait)) {
                m_Expect.ambiguous = true;
            }
            if (!Lost(false)) {
                return true;
            }
        }
        return false;
    }

    // The next reply never reaches the engine within its wait. A late reply to a block would
    // arrive during a later block's wait, where the rules do not say which block it answers.
    bool Lost(bool block) {
        const std::uint32_t n = ++m_nReplies;
        const bool late =
            m_Faults.delayReplies.Contains(n) && m_Faults.delayBy >= limits::kBlockWait;
        if (late && block) {
            m_Expect.ambiguous = true;
        }
        return m_Faults.dropReplies.Contains(n) || m_Faults.garbleReplies.Contains(n) ||
               m_Faults.truncateReplies.Contains(n) || late;
    }

    Expectation Fail(const UpdateFailure& failure) {
        m_Expect.outcome = UpdateOutcome::Failed(failure);
        return m_Expect;
    }

    const SimulatorConfig& m_Config;
    const sim::FaultScript& m_Faults;
    const bool m_bCut;
    std::uint32_t m_nLastFaultyReply = 0;
    Expectation m_Expect;
    std::uint32_t m_nReplies = 0;
    std::uint32_t m_nErases = 0;
    std::uint32_t m_nWrites = 0;
};

// The longest update the built-in limits allow: every wait run out, every retry taken.
milliseconds LongestUpdate(const CFirmwareSet& firmware) {
    using namespace limits;
    // A fence that gets no reply is asked for again after a quiet period.
    constexpr milliseconds kFence = 2 * kFenceWait + kQuietLimit;
    milliseconds total =
        kIdentityWait + kBeginWait + kPauseAfterBegin + kBootStampWait + kFence + kFinishWait;
    for (const FlashPlanRow& row : kFlashPlan) {
        if (row.kind == RowKind::Erase) {
            total += kMaxEraseRequests * (kEraseWait + kRetryPause) + kFence;
        } else {
            total +=
                BlocksOf(row, firmware) * kMaxBlockSends * (kBlockWait + kFence + kRetryPause) +
                kFence;
        }
    }
    return total;
}

// A range of count n or longer, starting within the window.
CountRange DrawRange(std::mt19937_64& rng, std::uint32_t window,
                     std::initializer_list<std::uint32_t> lengths) {
    const std::uint32_t first = std::uniform_int_distribution<std::uint32_t>(1, window)(rng);
    std::vector<std::uint32_t> choices(lengths);
    const std::uint32_t length =
        choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(rng)];
    return {first, length == kForever ? kForever : first + length - 1};
}

std::string Describe(const CountRange& range) {
    if (range.first == 0) {
        return "-";
    }
    std::ostringstream text;
    text << range.first << ".."
         << (range.last == kForever ? std::string("end") : std::to_string(range.last));
    return text.str();
}

// A whole update starts from an older firmware, with or without the current boot region. A case
// stopped early mostly starts from an erased flash, which costs nothing to make.
SoakCase DrawCase(std::uint64_t seed, bool wholeUpdate) {
    std::mt19937_64 rng(seed);
    const auto chance = [&rng](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(rng) < percent;
    };
    SoakCase c;
    SimulatorConfig& config = c.config;
    sim::FaultScript& f = config.faults;
    const int flash = std::uniform_int_distribution<int>(0, 99)(rng);
    const int erased = wholeUpdate ? 0 : 70;
    config.initialFlash = flash < erased                        ? InitialFlash::Erased
                          : flash < erased + (100 - erased) / 2 ? InitialFlash::OldFirmware
                                                                : InitialFlash::CurrentBoot;
    if (chance(5)) {
        config.deviceCode = {0x12, 0x34, static_cast<std::uint8_t>(seed & 0x7F), 0};
    } else if (chance(15)) {
        config.deviceCode = {0x6D, 0, 0, 0};
    }
    f.notInUpdateMode = chance(4);
    if (chance(20)) {
        // A few lost replies, a run of them up to and beyond the block limit, or a device that
        // stops answering.
        f.dropReplies = DrawRange(rng, kReplyWindow, {1, 2, 31, 32, 33, kForever});
    }
    if (chance(20)) {
        f.garbleReplies = DrawRange(rng, kReplyWindow, {1, 2, 3, 32});
    }
    if (chance(20)) {
        f.truncateReplies = DrawRange(rng, kReplyWindow, {1, 2, 3, 32});
    }
    if (chance(25)) {
        const bool beyond = chance(25);
        f.delayReplies = beyond ? CountRange::Only(std::uniform_int_distribution<std::uint32_t>(
                                      1, kReplyWindow)(rng))
                                : DrawRange(rng, kReplyWindow, {1, 5, 20});
        f.delayBy = beyond ? kDelayBeyondWaits
                           : milliseconds(std::uniform_int_distribution<int>(
                                 1, static_cast<int>(kDelayWithinWaits.count()))(rng));
    }
    if (chance(25)) {
        f.unsolicitedAfterReplies = DrawRange(rng, kReplyWindow, {1, 5, 20});
        f.unsolicitedKind =
            static_cast<sim::UnsolicitedKind>(std::uniform_int_distribution<int>(0, 5)(rng));
    }
    if (chance(20)) {
        f.failErases = DrawRange(rng, 4, {1, 2, 6, 7, 8});
    }
    if (chance(20)) {
        f.failWrites = DrawRange(rng, kWriteWindow, {1, 3, 31, 32, 33});
    }
    std::ostringstream text;
    constexpr const char* kFlashNames[] = {"erased", "old", "current-boot", "stale-stamp"};
    text << "flash " << kFlashNames[static_cast<int>(config.initialFlash)] << ", code " << std::hex
         << CodeWord(config.deviceCode) << std::dec
         << (f.notInUpdateMode ? ", not in update mode" : "") << ", drop "
         << Describe(f.dropReplies) << ", garble " << Describe(f.garbleReplies) << ", truncate "
         << Describe(f.truncateReplies) << ", delay " << Describe(f.delayReplies) << " by "
         << f.delayBy.count() << " ms, unsolicited " << Describe(f.unsolicitedAfterReplies)
         << " kind " << static_cast<int>(f.unsolicitedKind) << ", erase errors "
         << Describe(f.failErases) << ", block errors " << Describe(f.failWrites);
    c.description = text.str();
    return c;
}

// Draws mixes from the seed until one has an outcome the rules state exactly.
std::pair<SoakCase, Expectation> DrawDecidedCase(std::uint64_t seed, bool wholeUpdate) {
    for (std::uint64_t attempt = 0;; ++attempt) {
        SoakCase c = DrawCase(seed * 1000 + attempt, wholeUpdate);
        Expectation expect = COracle(c.config, !wholeUpdate).Run();
        if (!expect.ambiguous) {
            return {std::move(c), expect};
        }
    }
}

struct Tally {
    int completed = 0;
    int stopped = 0;  // stopped at the first block after their last fault
    int failed = 0;
    std::uint64_t requests = 0;
};

void RunCase(std::uint64_t seed, Tally& tally) {
    SCOPED_TRACE("soak seed " + std::to_string(seed) +
                 " (rerun with FERD_SOAK_SEED=" + std::to_string(seed) + ")");
    const bool wholeUpdate = seed % 20 == 0;
    auto [c, expect] = DrawDecidedCase(seed, wholeUpdate);
    SCOPED_TRACE(c.description);

    sim::CDeviceSimulator device(c.config);
    test::CVirtualClock clock;
    CSoakHost host(device, clock);
    CUpdateEngine engine(host, clock);
    host.Attach(engine);
    host.abortAtWrite = expect.cutAtWrite;
    // An engine that outlives every limit is stopped here instead of running on.
    const milliseconds longest = LongestUpdate(device.Firmware());
    clock.Schedule(longest + 1ms, [&engine] { engine.Abort(); });

    const UpdateOutcome outcome = engine.RunUpdate();

    EXPECT_LE(clock.Now(), longest);
    ASSERT_EQ(ResultName(outcome.result), ResultName(expect.outcome.result));
    // A completed update reads back the rows its faults left in doubt: more reads than the plan's
    // one, which the rules of this oracle do not count.
    RequestCounts sent = host.counts;
    if (expect.outcome.result == UpdateOutcome::Result::Completed) {
        EXPECT_GE(sent.read, expect.counts.read);
        sent.read = expect.counts.read;
    }
    EXPECT_EQ(sent, expect.counts) << "requests sent";
    ASSERT_TRUE(host.lastRequest.has_value());
    EXPECT_EQ(*host.lastRequest, expect.last) << "the last request";
    EXPECT_EQ(host.unlocks, expect.cutAtWrite == 0 ? 1 : 0);
    if (expect.cutAtWrite != 0) {
        ++tally.stopped;
        EXPECT_TRUE(host.errorBoxes.empty());
    } else if (expect.outcome.result == UpdateOutcome::Result::Completed) {
        ++tally.completed;
        EXPECT_TRUE(host.errorBoxes.empty());
        EXPECT_TRUE(device.FlashMatchesPlan());
    } else {
        ++tally.failed;
        ASSERT_TRUE(outcome.failure.has_value());
        const UpdateFailure& got = *outcome.failure;
        const UpdateFailure& want = *expect.outcome.failure;
        EXPECT_EQ(FailureName(got), FailureName(want));
        EXPECT_EQ(got.cause, want.cause);
        EXPECT_EQ(PhaseName(got.phase), PhaseName(want.phase));
        EXPECT_EQ(got.row, want.row);
        EXPECT_EQ(got.limit, want.limit);
        EXPECT_EQ(got.deviceCode, want.deviceCode);
        EXPECT_EQ(host.errorBoxes, std::vector<ErrorId>{ErrorOf(want)});
    }
    tally.requests += device.Counters().messagesReceived;
}

TEST(SeededSoak, EveryFaultMixEndsAsItsFaultsDecide) {
    Tally tally;
    if (const char* only = std::getenv("FERD_SOAK_SEED")) {
        RunCase(std::strtoull(only, nullptr, 0), tally);
        return;
    }
    for (int i = 0; i < kCases && !HasFatalFailure(); ++i) {
        RunCase(kFirstSeed + static_cast<std::uint64_t>(i), tally);
    }
    std::cout << "soak: " << tally.completed << " completed, " << tally.stopped
              << " stopped after their last fault, " << tally.failed << " failed, "
              << tally.requests << " messages to the device\n";
    // The mix must keep every kind of ending, or the soak tests fewer than it claims.
    EXPECT_GE(tally.completed, 5);
    EXPECT_GE(tally.stopped, 50);
    EXPECT_GE(tally.failed, 50);
}

}  // namespace
}  // namespace ferd

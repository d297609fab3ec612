// The update's write phase over JACK against ferd-devsim, next to its floor: a bare stop-and-wait
// loop over the same ports that sends the same blocks and waits for each answer.
// Usage: jack_update_bench <update-device> <floor-device> [rounds] (two ferd-devsim port names).
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_limits.h"
#include "firmware/flash_plan.h"
#include "firmware/plan_images.h"
#include "midi/jack/jack_midi_client.h"
#include "midi/reply_pump.h"
#include "protocol/messages.h"
#include "tests/e2e/port_engine_host.h"

namespace {

using namespace ferd;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr std::uint8_t kModel = 0x6E;
constexpr auto kPatience = std::chrono::seconds(600);

template <typename Port>
bool OpenByName(Port& port, const std::string& name) {
    const int count = port.GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        if (port.GetDeviceName(i) == name) {
            return port.Open(i);
        }
    }
    return false;
}

bool IsWriteBlock(std::span<const std::uint8_t> message) {
    return message.size() > 4 && message[1] == sysex::kMaker && message[4] == sysex::kCmdWriteBlock;
}

struct WritePhase {
    Ms time{0};
    double cycles = 0;  // JACK cycles that passed meanwhile
    int blocks = 0;
};

// Counts the server's cycles with a client of our own whose process callback only counts. A phase
// measured in cycles does not stretch or shrink when a loaded machine runs the dummy driver's
// cycles late or back to back; it shows the cycles that replies missed.
class CCycleCounter {
public:
    CCycleCounter() {
        const std::string name = std::string(kOwnJackClientPrefix) + " bench clock";
        m_pClient = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
        if (m_pClient == nullptr) {
            return;
        }
        jack_set_process_callback(
            m_pClient,
            [](jack_nframes_t, void* self) {
                static_cast<CCycleCounter*>(self)->m_nCycles.fetch_add(1,
                                                                       std::memory_order_relaxed);
                return 0;
            },
            this);
        m_bActive = jack_activate(m_pClient) == 0;
    }
    ~CCycleCounter() {
        if (m_pClient != nullptr) {
            jack_deactivate(m_pClient);
            jack_client_close(m_pClient);
        }
    }
    CCycleCounter(const CCycleCounter&) = delete;
    CCycleCounter& operator=(const CCycleCounter&) = delete;

    [[nodiscard]] bool Valid() const { return m_bActive; }
    // Any thread. Cycles run since the counter started.
    [[nodiscard]] std::uint64_t Now() const { return m_nCycles.load(std::memory_order_relaxed); }

private:
    jack_client_t* m_pClient = nullptr;
    bool m_bActive = false;
    std::atomic<std::uint64_t> m_nCycles{0};
};

// A whole update by the engine; the write phase is the time from the first block of each written
// row to the request that follows its last block, summed over the rows.
bool RunUpdate(const std::string& device, const CCycleCounter& counter, WritePhase& phase) {
    CMidiOutPort out;
    CMidiInPort in;
    if (!OpenByName(out, device) || !OpenByName(in, device)) {
        std::fprintf(stderr, "cannot open the ports of '%s'\n", device.c_str());
        return false;
    }
    test::CPortEngineHost host(out, in);
    std::mutex mutex;
    struct Sent {
        Clock::time_point time;
        std::uint64_t cycle;
        bool writeBlock;
    };
    std::vector<Sent> sends;
    host.onSend = [&](std::span<const std::uint8_t> message) {
        std::lock_guard lock(mutex);
        sends.push_back({Clock::now(), counter.Now(), IsWriteBlock(message)});
    };
    CSteadyClock clock;
    CUpdateEngine engine(host, clock);
    CReplyPump pump;
    if (!pump.Start(in, [&engine] { engine.ProcessReplies(); })) {
        std::fprintf(stderr, "the reply pump did not start\n");
        return false;
    }
    const auto started = Clock::now();
    if (!engine.StartUpdate() || !host.WaitUntilUnlocked(kPatience) || !host.ErrorBoxes().empty()) {
        std::fprintf(stderr, "the update did not complete\n");
        return false;
    }
    const Ms whole = Clock::now() - started;
    pump.Stop();
    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < sends.size(); ++i) {
        phase.blocks += sends[i].writeBlock;
        if (sends[i].writeBlock && (i == 0 || !sends[i - 1].writeBlock)) {
            std::size_t end = i;
            while (end < sends.size() && sends[end].writeBlock) {
                ++end;
            }
            if (end < sends.size()) {
                phase.time += sends[end].time - sends[i].time;
                phase.cycles += static_cast<double>(sends[end].cycle - sends[i].cycle);
            }
        }
    }
    std::printf("update: whole %.0f ms, with the 500 ms pause after begin\n", whole.count());
    return true;
}

// The floor: JACK clients of our own, an output and an input as the tool's ports have, connected
// straight to the device. Each block of the plan's written rows is sent, and the sender sleeps
// until the answer's arrival wakes it: no port layer, no dispatcher, no engine.
bool RunFloor(const std::string& device, const CCycleCounter& counter, WritePhase& phase) {
    std::mutex mutex;
    std::condition_variable arrived;
    int answers = 0;
    int errors = 0;
    const std::string prefix = kOwnJackClientPrefix;
    auto out = CJackMidiClient::Open({.clientName = prefix + " floor out", .withOutput = true});
    auto in = CJackMidiClient::Open({.clientName = prefix + " floor in",
                                     .withInput = true,
                                     .sink = [&](std::span<const std::uint8_t> answer) {
                                         std::lock_guard lock(mutex);
                                         ++answers;
                                         errors += answer.size() < 5 ||
                                                   answer[4] != sysex::kCmdWriteBlock;
                                         arrived.notify_one();
                                     }});
    if (!out || !in || !out->ConnectOutputTo(device + ":in") ||
        !in->ConnectInputFrom(device + ":out")) {
        std::fprintf(stderr, "cannot connect to the ports of '%s'\n", device.c_str());
        return false;
    }
    std::vector<std::uint8_t> message(kTransmitBufferSize);
    const std::shared_ptr<const CFirmwareSet> firmware = CFirmwareSet::BuiltIn();
    for (const FlashPlanRow& row : kFlashPlan) {
        if (row.kind != RowKind::Write) {
            continue;
        }
        const auto image = RowImageBytes(row, *firmware);
        if (!image) {
            return false;
        }
        const auto total = static_cast<std::uint32_t>(image->size());
        const auto rowStart = Clock::now();
        const std::uint64_t rowCycle = counter.Now();
        for (std::uint32_t at = 0; at < total; at += limits::kBlockSize) {
            const std::uint32_t length = std::min(limits::kBlockSize, total - at);
            const std::size_t size =
                BuildWriteBlock(message, kModel, row.address + at, image->subspan(at, length));
            if (!out->Send(std::span(message).first(size))) {
                return false;
            }
            std::unique_lock lock(mutex);
            if (!arrived.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return answers > phase.blocks; })) {
                std::fprintf(stderr, "floor: no answer\n");
                return false;
            }
            ++phase.blocks;
        }
        phase.time += Clock::now() - rowStart;
        phase.cycles += static_cast<double>(counter.Now() - rowCycle);
    }
    if (errors != 0) {
        std::fprintf(stderr, "floor: %d answers were not ok replies\n", errors);
    }
    return true;
}

}  // namespace

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s <update-device> <floor-device> [rounds]\n", argv[0]);
        return 2;
    }
    const int rounds = argc == 4 ? std::max(1, std::atoi(argv[3])) : 3;
    const CCycleCounter counter;
    if (!counter.Valid()) {
        std::fprintf(stderr, "cannot count the JACK server's cycles\n");
        return 1;
    }
    // Update and floor take turns, so that a change in the machine's load meets both alike.
    std::vector<double> ratios;
    std::vector<double> cycleRatios;
    for (int round = 1; round <= rounds; ++round) {
        WritePhase update;
        WritePhase floor;
        if (!RunUpdate(argv[1], counter, update) || !RunFloor(argv[2], counter, floor)) {
            return 1;
        }
        // Per block: an update after the first finds the boot region current and skips it.
        const double updatePerBlock = update.time.count() / update.blocks;
        const double floorPerBlock = floor.time.count() / floor.blocks;
        const double updateCycles = update.cycles / update.blocks;
        const double floorCycles = floor.cycles / floor.blocks;
        ratios.push_back(updatePerBlock / floorPerBlock);
        cycleRatios.push_back(updateCycles / floorCycles);
        std::printf(
            "round %d: write phase: update %.0f ms for %d blocks (%.2f ms, %.2f cycles a block), "
            "floor %.0f ms for %d blocks (%.2f ms, %.2f cycles a block); update / floor = %.3f "
            "in time, %.3f in cycles\n",
            round, update.time.count(), update.blocks, updatePerBlock, updateCycles,
            floor.time.count(), floor.blocks, floorPerBlock, floorCycles, ratios.back(),
            cycleRatios.back());
    }
    std::printf(
        "write phase: update / floor, median of %d rounds = %.3f in time, %.3f in JACK cycles\n",
        rounds, Median(ratios), Median(cycleRatios));
    return 0;
}

// The update's write phase over JACK against ferd-devsim, next to its floor: a bare stop-and-wait
// loop over the same ports that sends the same blocks and waits for each answer.
// Usage: jack_update_bench <update-device> <floor-device> [rounds] (two ferd-devsim port names).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_limits.h"
#include "firmware/flash_plan.h"
#include "firmware/image_store.h"
#include "midi/dxm_timer.h"
#include "midi/jack_midi_client.h"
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
    int blocks = 0;
};

// A whole update by the engine; the write phase is the time from the first block of each written
// row to the request that follows its last block, summed over the rows.
bool RunUpdate(const std::string& device, WritePhase& phase) {
    CMidiOutPort out;
    CMidiInPort in;
    if (!OpenByName(out, device) || !OpenByName(in, device)) {
        std::fprintf(stderr, "cannot open the ports of '%s'\n", device.c_str());
        return false;
    }
    test::CPortEngineHost host(out, in);
    std::mutex mutex;
    std::vector<std::pair<Clock::time_point, bool>> sends;  // time, is a write block
    host.onSend = [&](std::span<const std::uint8_t> message) {
        std::lock_guard lock(mutex);
        sends.emplace_back(Clock::now(), IsWriteBlock(message));
    };
    CSteadyClock clock;
    CUpdateEngine engine(host, clock);
    CDxMTimer timer;
    timer.Start(
        1, [](std::uint32_t, void* e) { static_cast<CUpdateEngine*>(e)->ProcessReplies(); },
        &engine);
    const auto started = Clock::now();
    if (!engine.StartUpdate() || !host.WaitUntilUnlocked(kPatience) || !host.ErrorBoxes().empty()) {
        std::fprintf(stderr, "the update did not complete\n");
        return false;
    }
    const Ms whole = Clock::now() - started;
    timer.Stop();
    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < sends.size(); ++i) {
        phase.blocks += sends[i].second;
        if (sends[i].second && (i == 0 || !sends[i - 1].second)) {
            std::size_t end = i;
            while (end < sends.size() && sends[end].second) {
                ++end;
            }
            if (end < sends.size()) {
                phase.time += sends[end].first - sends[i].first;
            }
        }
    }
    std::printf("update: whole %.0f ms, with the 500 ms pause after begin\n", whole.count());
    return true;
}

// The floor: JACK clients of our own, an output and an input as the tool's ports have, connected
// straight to the device. Each block of the plan's written rows is sent, and the sender sleeps
// until the answer's arrival wakes it: no port layer, no timer, no engine.
bool RunFloor(const std::string& device, WritePhase& phase) {
    std::mutex mutex;
    std::condition_variable arrived;
    int answers = 0;
    int errors = 0;
    const std::string prefix = kOwnJackClientPrefix;
    auto out = CJackMidiClient::Open({prefix + " floor out", false, false, true, {}});
    auto in = CJackMidiClient::Open(
        {prefix + " floor in", false, true, false, [&](std::span<const std::uint8_t> answer) {
             std::lock_guard lock(mutex);
             ++answers;
             errors += answer.size() < 5 || answer[4] != sysex::kCmdWriteBlock;
             arrived.notify_one();
         }});
    if (!out || !in || !out->ConnectOutputTo(device + ":in") ||
        !in->ConnectInputFrom(device + ":out")) {
        std::fprintf(stderr, "cannot connect to the ports of '%s'\n", device.c_str());
        return false;
    }
    std::vector<std::uint8_t> message(kTransmitBufferSize);
    for (const FlashPlanRow& row : kFlashPlan) {
        if (row.kind != kWrite) {
            continue;
        }
        const auto image = FindImage(static_cast<int>(row.imageId));
        if (!image) {
            return false;
        }
        const std::uint32_t total =
            row.size != 0 ? row.size : static_cast<std::uint32_t>(image->size());
        const auto rowStart = Clock::now();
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
    }
    if (errors != 0) {
        std::fprintf(stderr, "floor: %d answers were not ok replies\n", errors);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s <update-device> <floor-device> [rounds]\n", argv[0]);
        return 2;
    }
    const int rounds = argc == 4 ? std::max(1, std::atoi(argv[3])) : 3;
    // Update and floor take turns, so that a change in the machine's load meets both alike.
    std::vector<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
        WritePhase update;
        WritePhase floor;
        if (!RunUpdate(argv[1], update) || !RunFloor(argv[2], floor)) {
            return 1;
        }
        // Per block: an update after the first finds the boot region current and skips it.
        const double updatePerBlock = update.time.count() / update.blocks;
        const double floorPerBlock = floor.time.count() / floor.blocks;
        ratios.push_back(updatePerBlock / floorPerBlock);
        std::printf(
            "round %d: write phase: update %.0f ms for %d blocks (%.2f ms a block), floor %.0f ms "
            "for %d blocks (%.2f ms a block); update / floor = %.3f\n",
            round, update.time.count(), update.blocks, updatePerBlock, floor.time.count(),
            floor.blocks, floorPerBlock, ratios.back());
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("write phase: update / floor, median of %d rounds = %.3f\n", rounds,
                ratios[ratios.size() / 2]);
    return 0;
}

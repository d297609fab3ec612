// The floor of the write phase over JACK: a bare stop-and-wait loop that sends the blocks of the
// plan's written rows to a device and waits for each answer, then a finish request, so that a
// ferd-devsim with --report-write-phase reports the floor as it saw it. No port layer, no
// dispatcher, no engine.
// Usage: jack_floor <device> [shared]: the device's client name; with "shared" our input and
// output are two ports of one client instead of a client each.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_limits.h"
#include "engine/update_worker.h"
#include "firmware/flash_plan.h"
#include "firmware/plan_images.h"
#include "midi/jack/jack_midi_client.h"
#include "protocol/messages.h"

namespace {

using namespace ferd;

constexpr std::uint8_t kModel = 0x6E;
constexpr auto kAnswerLimit = std::chrono::seconds(10);

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::string_view(argv[2]) != "shared")) {
        std::fprintf(stderr, "usage: %s <device> [shared]\n", argv[0]);
        return 2;
    }
    const std::string device = argv[1];
    const bool shared = argc == 3;
    std::mutex mutex;
    std::condition_variable arrived;
    int answers = 0;
    int errors = 0;
    const MidiInputSink sink = [&](std::span<const std::uint8_t> answer) {
        std::lock_guard lock(mutex);
        ++answers;
        errors += answer.size() < 5 || answer[4] != sysex::kCmdWriteBlock;
        arrived.notify_one();
    };
    const std::string prefix = kOwnJackClientPrefix;
    std::unique_ptr<CJackMidiClient> in = CJackMidiClient::Open(
        {.clientName = prefix + " floor", .withInput = true, .withOutput = shared, .sink = sink});
    std::unique_ptr<CJackMidiClient> own;
    if (!shared) {
        own = CJackMidiClient::Open({.clientName = prefix + " floor out", .withOutput = true});
    }
    CJackMidiClient* out = shared ? in.get() : own.get();
    if (!in || !out || out->ConnectOutput(device + ":in") != MidiOpenFailure::None ||
        in->ConnectInput(device + ":out") != MidiOpenFailure::None) {
        std::fprintf(stderr, "jack_floor: cannot connect to the ports of '%s'\n", device.c_str());
        return 1;
    }
    // Each answer is waited for before the next request goes.
    int sent = 0;
    const auto exchange = [&](std::span<const std::uint8_t> request) {
        if (!out->Send(request)) {
            return false;
        }
        ++sent;
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, kAnswerLimit, [&] { return answers >= sent; });
    };
    std::vector<std::uint8_t> message(kTransmitBufferSize);
    const std::shared_ptr<const CFirmwareSet> firmware = CFirmwareSet::BuiltIn();
    int blocks = 0;
    for (const FlashPlanRow& row : kFlashPlan) {
        if (row.kind != RowKind::Write) {
            continue;
        }
        const auto image = RowImageBytes(row, *firmware);
        if (!image) {
            return 1;
        }
        const auto total = static_cast<std::uint32_t>(image->size());
        for (std::uint32_t at = 0; at < total; at += limits::kBlockSize) {
            const std::uint32_t length = std::min(limits::kBlockSize, total - at);
            const std::size_t size =
                BuildWriteBlock(message, kModel, row.address + at, image->subspan(at, length));
            if (!exchange(std::span(message).first(size))) {
                std::fprintf(stderr, "jack_floor: no answer to block %d\n", blocks + 1);
                return 1;
            }
            ++blocks;
        }
    }
    const std::size_t size = BuildFinishRequest(message, kModel);
    if (!exchange(std::span(message).first(size))) {
        std::fprintf(stderr, "jack_floor: no answer to the finish request\n");
        return 1;
    }
    std::printf("floor: %d blocks and a finish request, stop and wait, %s\n", blocks,
                shared ? "one client for both ports" : "a client for each port");
    if (errors != 1) {  // the finish's answer is a status reply
        std::fprintf(stderr, "jack_floor: %d answers were not ok replies\n", errors - 1);
        return 1;
    }
    return 0;
}

// The floor of the write phase over RawMIDI: a bare stop-and-wait loop that sends the plan's
// written blocks to a device port and waits for each answer, with no port layer, dispatcher or
// engine. The kernel test runs it through the USB MIDI gadget against ferd-devsim.
// Usage: rawmidi_floor <address> (e.g. hw:1,0,0); prints the blocks, the time and ms a block, and
// how many blocks needed a second send (those are not in the figure).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/engine_limits.h"
#include "firmware/flash_plan.h"
#include "firmware/plan_images.h"
#include "midi/rawmidi/alsa_rawmidi.h"
#include "midi/rawmidi/rawmidi_reader.h"
#include "midi/rawmidi/rawmidi_writer.h"
#include "protocol/messages.h"

namespace {

using namespace ferd;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr std::uint8_t kModel = 0x6E;
// A block unanswered this long was lost on the way: it is sent again, and left out of the figure.
constexpr auto kAnswerWait = std::chrono::seconds(2);
constexpr int kSends = 5;
// After a resend, a late answer to the first send may still come: waited out before going on.
constexpr auto kSettle = std::chrono::milliseconds(1500);

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <rawmidi address>\n", argv[0]);
        return 2;
    }
    const std::string address = argv[1];
    MidiOpenFailure failure = MidiOpenFailure::None;
    auto output = OpenRawMidi(address, PortDirection::Output, failure);
    if (!output) {
        std::fprintf(stderr, "cannot open the output %s\n", address.c_str());
        return 1;
    }
    std::mutex mutex;
    std::condition_variable arrived;
    int answers = 0;
    int errors = 0;
    auto reader =
        CRawMidiReader::Start(OpenRawMidi(address, PortDirection::Input, failure),
                              [&](std::span<const std::uint8_t> answer) {
                                  std::lock_guard lock(mutex);
                                  ++answers;
                                  errors += answer.size() < 5 || answer[4] != sysex::kCmdWriteBlock;
                                  arrived.notify_one();
                              });
    if (!reader) {
        std::fprintf(stderr, "cannot open the input %s\n", address.c_str());
        return 1;
    }
    std::vector<std::uint8_t> message(65536);
    const std::shared_ptr<const CFirmwareSet> firmware = CFirmwareSet::BuiltIn();
    int blocks = 0;    // answered at the first send: the figure
    int resent = 0;    // needed another send
    int expected = 0;  // answers counted so far that belong to blocks
    Ms time{0};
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
            const auto sent = Clock::now();
            bool answered = false;
            for (int send = 1; send <= kSends && !answered; ++send) {
                if (WriteAllAndDrain(*output, std::span(message).first(size)) !=
                    MidiSendResult::Sent) {
                    std::fprintf(stderr, "floor: the send of block %d failed\n",
                                 blocks + resent + 1);
                    return 1;
                }
                std::unique_lock lock(mutex);
                answered = arrived.wait_for(lock, kAnswerWait, [&] { return answers > expected; });
                if (answered && send == 1) {
                    time += Clock::now() - sent;
                    ++blocks;
                } else if (answered) {
                    ++resent;
                    arrived.wait_for(lock, kSettle, [] { return false; });
                }
            }
            if (!answered) {
                std::fprintf(stderr, "floor: no answer to block %d after %d sends\n",
                             blocks + resent + 1, kSends);
                return 1;
            }
            std::lock_guard lock(mutex);
            expected = answers;
        }
    }
    std::printf(
        "floor: %d blocks in %.0f ms: %.2f ms/block; %d more sent again (lost on the "
        "way); %d answers not ok (a block changed on the way); %llu bytes of input overruns\n",
        blocks, time.count(), time.count() / std::max(blocks, 1), resent, errors,
        static_cast<unsigned long long>(reader->OverrunBytes()));
    // A block the device refused still timed a round trip: the figure stands. Bytes our own
    // input lost make it worthless.
    return reader->OverrunBytes() == 0 ? 0 : 1;
}

// The device's thread: take a message, let the simulator answer, deliver the replies in order.
#include "sim/devsim/jack_device.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <iostream>
#include <system_error>
#include <vector>

#include "protocol/message_parsers.h"

namespace ferd::devsim {

namespace {
// The host assembles its messages in a 64 KiB buffer: the device takes each one whole.
constexpr std::size_t kLongestMessage = 65536;
// Room for a few of the longest messages: the host waits for an answer to each request.
constexpr std::size_t kInboxBytes = 4 * kLongestMessage;
// How often the device's thread looks whether the server is still there.
constexpr std::chrono::milliseconds kServerCheck{100};
// Each message in the inbox follows the stamp of its arrival cycle.
constexpr std::size_t kStampSize = sizeof(sim::CycleStamp);

sim::CycleStamp StampOf(const JackCycle& cycle) {
    return {.number = cycle.number, .startMicros = cycle.startMicros, .endMicros = cycle.endMicros};
}
}  // namespace

std::unique_ptr<CJackDevice> CJackDevice::Open(JackDeviceOptions options, std::string& error) {
    const std::string name = options.setup.name;
    std::unique_ptr<CJackDevice> device(new CJackDevice(std::move(options)));
    if (!device->m_Arrived.Valid() || !device->m_Stopping.Valid()) {
        error = "no file descriptors left for the device's wake-ups";
        return nullptr;
    }
    CJackDevice* self = device.get();
    JackClientOptions clientOptions{
        .clientName = name,
        .exactName = true,
        .withInput = true,
        .withOutput = true,
        .sink = [self](std::span<const std::uint8_t> m) { self->Receive(m); },
        .pieceSize = kLongestMessage,
    };
    MidiOpenFailure failure = MidiOpenFailure::None;
    device->m_pClient = CJackMidiClient::Open(std::move(clientOptions), &failure);
    device->m_pCycles.store(device->m_pClient.get(), std::memory_order_release);
    if (!device->m_pClient) {
        error = "cannot open the JACK client '";
        error += name;
        if (failure == MidiOpenFailure::ServerHung) {
            // An open that hung has its own cause and remedy.
            error += "': ";
            error += MidiOpenFailureText(failure);
            error += ". ";
            error += MidiOpenFailureHint(failure);
        } else {
            error += "': no JACK server runs, or a client of that name exists";
        }
        return nullptr;
    }
    if (!device->m_Chatter.empty()) {
        try {
            device->m_ConnectionWatch = std::thread(&CJackDevice::WatchConnections, self);
        } catch (const std::system_error&) {
            error = "no thread left to watch the connections";
            return nullptr;
        }
    }
    return device;
}

CJackDevice::CJackDevice(JackDeviceOptions options)
    : m_Simulator(std::move(options.setup.simulator)),
      m_Inbox(kInboxBytes),
      m_ReceiveScratch(kStampSize + kLongestMessage),
      m_bReportWritePhase(options.reportWritePhase),
      m_Label(std::move(options.label)) {
    const ChatterScript& chatter = options.setup.chatter;
    if (!chatter.on) {
        return;
    }
    std::vector<std::uint8_t> one;
    if (chatter.kind) {
        one = sim::BuildUnsolicited(*chatter.kind, m_Simulator.ModelByte());
    } else {
        one.resize(kShortRequestSize);
        one.resize(BuildOkReply(one, m_Simulator.ModelByte()));
    }
    // One event of many whole messages: the receiver's assembler takes them apart.
    m_nChatterBurst = std::max<std::uint32_t>(chatter.burst, 1);
    for (std::uint32_t i = 0; i < m_nChatterBurst; ++i) {
        m_Chatter.insert(m_Chatter.end(), one.begin(), one.end());
    }
    m_ChatterWhat = chatter.kind ? "messages of its own" : "ok replies";
}

std::string CJackDevice::Summary() const {
    std::string summary = m_Simulator.Summary();
    if (!m_Chatter.empty()) {
        summary +=
            "chatter: " + std::to_string(m_nChatterSent) + " " + m_ChatterWhat + " sent unasked\n";
    }
    return summary;
}

void CJackDevice::WatchConnections() {
    for (;;) {
        // Counted before the looks: a change or a stop told after them ends the wait.
        const std::uint64_t seen = m_pClient->Graph().Count();
        if (m_Stopping.IsRaised()) {
            return;
        }
        if (m_pClient->OutputConnections() > 0) {
            m_Arrived.Raise();  // the device thread starts talking within a cycle
        }
        (void)m_pClient->Graph().WaitForChange(seen, std::nullopt);
    }
}

bool CJackDevice::Chatter() {
    if (m_pClient->Send(m_Chatter)) {
        m_nChatterSent += m_nChatterBurst;
        return true;
    }
    return m_pClient->Alive();
}

CJackDevice::~CJackDevice() {
    if (m_ConnectionWatch.joinable()) {
        m_Stopping.Raise();
        m_pClient->Graph().Wake();
        m_ConnectionWatch.join();
    }
    // The client goes first: no process callback may queue into a dying inbox.
    m_pClient.reset();
}

void CJackDevice::Receive(std::span<const std::uint8_t> message) {
    const CJackMidiClient* client = m_pCycles.load(std::memory_order_acquire);
    const sim::CycleStamp stamp = StampOf(client != nullptr ? client->CurrentCycle() : JackCycle{});
    const std::size_t size = std::min(message.size(), kLongestMessage);
    std::memcpy(m_ReceiveScratch.data(), &stamp, kStampSize);
    std::memcpy(m_ReceiveScratch.data() + kStampSize, message.data(), size);
    if (!m_Inbox.Push(std::span(m_ReceiveScratch).first(kStampSize + size))) {
        m_nLost.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    m_Arrived.Raise();
}

void CJackDevice::Stop() {
    m_Stopping.Raise();
    if (m_pClient) {
        m_pClient->Graph().Wake();
    }
}

void CJackDevice::WaitForWork(std::chrono::milliseconds limit) {
    std::array<pollfd, 2> fds{
        {{m_Arrived.Waitable(), POLLIN, 0}, {m_Stopping.Waitable(), POLLIN, 0}}};
    (void)poll(fds.data(), fds.size(), static_cast<int>(limit.count()));
}

void CJackDevice::Meter(std::span<const std::uint8_t> message, const sim::CycleStamp& arrived,
                        bool answered) {
    if (const auto block = ParseWriteBlock(message)) {
        m_Meter.BlockArrived(block->address, arrived);
        if (answered) {
            m_Meter.BlockAnswered(block->address, StampOf(m_pClient->LastSendCycle()));
        }
    } else if (answered && ParseFinishRequest(message)) {
        // One write of the whole line: other devices of this process print theirs meanwhile.
        std::string line = "ferd-devsim: ";
        if (!m_Label.empty()) {
            line += m_Label;
            line += ": ";
        }
        line += "write phase as the device saw it: ";
        line += sim::WritePhaseText(m_Meter.Take());
        line += '\n';
        std::cout << line << std::flush;
    }
}

bool CJackDevice::Run(bool once) {
    std::vector<std::uint8_t> message;
    for (;;) {
        if (m_Stopping.IsRaised()) {
            return true;
        }
        // Cleared before the look, so that a message pushed after it raises the wake-up again.
        m_Arrived.Clear();
        const auto front = m_Inbox.Front();
        if (!front) {
            // Each send takes the next cycle: this talks in every cycle while nothing is due.
            if (!m_Chatter.empty() && m_pClient->OutputConnections() > 0) {
                if (!Chatter()) {
                    return false;
                }
                continue;
            }
            WaitForWork(kServerCheck);
            if (!m_Arrived.IsRaised() && !m_Stopping.IsRaised() && !m_pClient->Alive()) {
                return false;
            }
            continue;
        }
        sim::CycleStamp arrived{};
        std::memcpy(&arrived, front->data(), kStampSize);
        message.assign(front->begin() + kStampSize, front->end());
        m_Inbox.Pop();
        bool answered = false;
        for (const sim::SimReply& reply : m_Simulator.Receive(message)) {
            // A flood of its own takes a cycle a message: a stop ends it between two of them,
            // so that the verdict is told within the shutdown's limit.
            if (m_Stopping.IsRaised() ||
                (reply.delay.count() > 0 && m_Stopping.SleepUnlessRaised(reply.delay))) {
                return true;
            }
            // However fast this thread answers, the answer leaves in a cycle after the request's,
            // as a device's would: the cycles an exchange takes do not hang on a race with it.
            if (m_pClient->Send(reply.bytes, kJackSendLimit, arrived.number + 1)) {
                answered = true;
            } else if (!m_pClient->Alive()) {
                return false;
            }
        }
        if (m_bReportWritePhase) {
            Meter(message, arrived, answered);
        }
        if (once && m_Simulator.Finished()) {
            return true;
        }
    }
}

}  // namespace ferd::devsim

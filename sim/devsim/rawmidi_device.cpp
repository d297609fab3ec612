// The device's thread over RawMIDI: take a message, let the simulator answer, write the replies
// in order, each whole and drained before the next.
#include "sim/devsim/rawmidi_device.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <climits>
#include <sstream>

#include "midi/rawmidi/alsa_rawmidi.h"

namespace ferd::devsim {

// Couples two threads through an inbox and three wake-ups. The reader's thread copies each message
// into m_Inbox and raises m_Arrived; Run, on the device's thread, takes messages out one at a
// time, hands them to the simulator and sends the replies through the writer. Stop raises
// m_Stopping, and a failing port raises m_Gone, so Run can sleep on all three at once. This Open
// only turns an address into two byte devices; the other one builds the object and starts the
// reader last, so Run must wait until it has returned.
std::unique_ptr<CRawMidiSimDevice> CRawMidiSimDevice::Open(const std::string& address,
                                                           sim::SimulatorConfig config,
                                                           const std::string& tracePath,
                                                           std::string& error) {
    MidiOpenFailure failure = MidiOpenFailure::None;
    auto input = OpenRawMidi(address, PortDirection::Input, failure);
    if (!input) {
        error = "cannot open the RawMIDI input " + address + ": " +
                std::string(MidiOpenFailureText(failure));
        return nullptr;
    }
    auto output = OpenRawMidi(address, PortDirection::Output, failure);
    // Returning from here also lets go of the input already opened, since its unique_ptr ends with
    // the scope.
    if (!output) {
        error = "cannot open the RawMIDI output " + address + ": " +
                std::string(MidiOpenFailureText(failure));
        return nullptr;
    }
    return Open(std::move(input), std::move(output), std::move(config), tracePath, error);
}

std::unique_ptr<CRawMidiSimDevice> CRawMidiSimDevice::Open(std::unique_ptr<IRawMidiDevice> input,
                                                           std::unique_ptr<IRawMidiDevice> output,
                                                           sim::SimulatorConfig config,
                                                           const std::string& tracePath,
                                                           std::string& error) {
    // Plain new, because std::make_unique cannot reach the private constructor.
    std::unique_ptr<CRawMidiSimDevice> device(new CRawMidiSimDevice(std::move(config), tracePath));
    // Checked before the writer and the reader exist, as their callbacks raise these wake-ups.
    if (!device->m_Arrived.Valid() || !device->m_Stopping.Valid() || !device->m_Gone.Valid()) {
        error = "no file descriptors left for the device's wake-ups";
        return nullptr;
    }
    if (device->m_Trace.Failed()) {
        error = "cannot write the trace file " + tracePath;
        return nullptr;
    }
    // The callbacks keep this raw pointer. It stays good when the unique_ptr is returned, since
    // only the pointer moves and the object keeps its place on the heap.
    CRawMidiSimDevice* self = device.get();
    device->m_pWriter = std::make_unique<CRawMidiWriter>(std::move(output), kRawMidiStallLimit,
                                                         [self] { self->m_Gone.Raise(); });
    device->m_pReader = CRawMidiReader::Start(
        std::move(input), [self](std::span<const std::uint8_t> m) { self->Receive(m); },
        [self] { self->m_Gone.Raise(); });
    if (!device->m_pReader) {
        error = "cannot start the RawMIDI reader thread";
        return nullptr;
    }
    return device;
}

CRawMidiSimDevice::CRawMidiSimDevice(sim::SimulatorConfig config, const std::string& tracePath)
    : m_Simulator(std::move(config)), m_Trace(tracePath) {}

// Left to the members' own destruction, the inbox, its mutex and the wake-ups would go before
// m_pReader, which is declared ahead of them, while its thread could still call Receive.
CRawMidiSimDevice::~CRawMidiSimDevice() {
    // The reader goes first: nothing may queue into a dying inbox.
    m_pReader.reset();
}

void CRawMidiSimDevice::Receive(std::span<const std::uint8_t> message) {
    {
        std::lock_guard lock(m_InboxMutex);
        m_Inbox.emplace_back(message.begin(), message.end());
    }
    // Raised only after the message is queued: the other way round, Run could clear the wake-up,
    // find the inbox empty and sleep with a message waiting.
    m_Arrived.Raise();
}

void CRawMidiSimDevice::Stop() {
    m_Stopping.Raise();
}

std::uint64_t CRawMidiSimDevice::LostMessages() const {
    return m_pReader ? m_pReader->DamagedMessages() : 0;
}

std::uint64_t CRawMidiSimDevice::TransportOverruns() const {
    return m_pReader ? m_pReader->OverrunBytes() : 0;
}

std::string CRawMidiSimDevice::Summary() const {
    std::ostringstream text;
    text << m_Simulator.Summary() << "rawmidi input overruns: " << TransportOverruns()
         << " bytes, messages cut by them: " << LostMessages() << "\n";
    return text.str();
}

bool CRawMidiSimDevice::Run(bool once) {
    std::vector<std::uint8_t> message;
    for (;;) {
        // Looked at before the inbox, so a stop leaves queued messages unanswered.
        if (m_Stopping.IsRaised()) {
            return true;
        }
        // Cleared before the look, so that a message queued after it raises the wake-up again.
        m_Arrived.Clear();
        bool have = false;
        {
            std::lock_guard lock(m_InboxMutex);
            if (!m_Inbox.empty()) {
                // Moved out under the lock, so that the reader can go on queuing while the
                // simulator works and replies are sent.
                message = std::move(m_Inbox.front());
                m_Inbox.pop_front();
                have = true;
            }
        }
        if (!have) {
            // What arrived before the port went is answered first; then the device has gone.
            if (m_Gone.IsRaised()) {
                return false;
            }
            // No timeout is needed, as each reason to go on has its descriptor here. The result is
            // ignored because the loop looks at every condition again, also after a signal
            // interrupts the wait.
            std::array<pollfd, 3> fds{{{m_Arrived.Waitable(), POLLIN, 0},
                                       {m_Stopping.Waitable(), POLLIN, 0},
                                       {m_Gone.Waitable(), POLLIN, 0}}};
            (void)poll(fds.data(), fds.size(), -1);
            continue;
        }
        m_Trace.Received(message);
        // Delays add up along the list: with 0 ms and 50 ms, the second reply is sent 50 ms after
        // the first Send returned.
        for (const sim::SimReply& reply : m_Simulator.Receive(message)) {
            // A flood of its own takes a send each: a stop ends it between two of them.
            if (m_Stopping.IsRaised() ||
                (reply.delay.count() > 0 && m_Stopping.SleepUnlessRaised(reply.delay))) {
                return true;
            }
            // Only replies reported as Sent reach the trace. After another result the next reply
            // is still tried, unless the port has gone.
            if (m_pWriter->Send(reply.bytes) == MidiSendResult::Sent) {
                m_Trace.Sent(reply.bytes);
            } else if (m_Gone.IsRaised()) {
                return false;
            }
        }
        // Tested after the whole reply list, so the answers to the finishing message are out
        // before Run ends.
        if (once && m_Simulator.Finished()) {
            return true;
        }
    }
}

}  // namespace ferd::devsim

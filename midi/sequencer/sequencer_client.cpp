// Our sequencer client: subscriptions, the reader thread and the paced sending.
#include "midi/sequencer/sequencer_client.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <vector>

#include "midi/interrupting_call.h"
#include "midi/jack/jack_midi_client.h"
#include "midi/sequencer/sequencer_ports.h"
#include "midi/sysex_assembler.h"

namespace ferd {

namespace {

// Room for the largest answer and more: the kernel cuts a System Exclusive message into events
// of at most 256 bytes, and the reader may come late (docs/platform-notes.md, "Sequencer input").
constexpr std::size_t kInputPoolEvents = 2000;
constexpr std::size_t kInputBufferBytes = 65536;
// How often a sender short of room looks again: the USB MIDI path drains a piece within a few
// milliseconds.
constexpr std::chrono::milliseconds kRoomPoll{1};
// Without the kernel's word on the room (no /proc), the pace of a 31250-baud MIDI line, the
// slowest a device's input can be: a piece every 82 ms.
constexpr std::chrono::milliseconds kBlindPiecePause{82};

MidiOpenFailure FailureOf(int error) {
    switch (-error) {
        case EBUSY:
            return MidiOpenFailure::Busy;
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case EINVAL:
            return MidiOpenFailure::NoSuchPort;
        case EPERM:
            return MidiOpenFailure::ConnectionRefused;
        default:
            return MidiOpenFailure::DeviceError;
    }
}

}  // namespace

OwnedSequencerEvent CopySequencerEvent(const snd_seq_event_t& event) {
    OwnedSequencerEvent copy{.event = event, .bytes = {}};
    // Only a System Exclusive event's data is a pointer; the others' data (an announcement's
    // address) shares its place and stays as it came.
    if (event.type == SND_SEQ_EVENT_SYSEX) {
        if (event.data.ext.ptr != nullptr) {
            const auto* data = static_cast<const std::uint8_t*>(event.data.ext.ptr);
            copy.bytes =
                std::make_shared<std::vector<std::uint8_t>>(data, data + event.data.ext.len);
        }
        copy.event.data.ext.ptr = copy.bytes ? copy.bytes->data() : nullptr;
        copy.event.data.ext.len = copy.bytes ? static_cast<unsigned>(copy.bytes->size()) : 0U;
    }
    return copy;
}

std::unique_ptr<CSequencerClient> CSequencerClient::Open(SequencerAddress device,
                                                         MidiOpenFailure& failure) {
    snd_seq_t* seq = OpenSequencer(SND_SEQ_OPEN_DUPLEX);
    if (seq == nullptr) {
        failure = MidiOpenFailure::NoSuchPort;
        return nullptr;
    }
    snd_seq_set_client_name(seq, kOwnJackClientPrefix);
    // Nobody else may subscribe to our port: only the device's messages come in, and only we
    // feed the device through it.
    const int port = snd_seq_create_simple_port(
        seq, kOwnJackClientPrefix,
        SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0 || snd_seq_set_client_pool_input(seq, kInputPoolEvents) < 0 ||
        snd_seq_set_input_buffer_size(seq, kInputBufferBytes) < 0 ||
        snd_seq_connect_from(seq, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0) {
        snd_seq_close(seq);
        failure = MidiOpenFailure::DeviceError;
        return nullptr;
    }
    std::unique_ptr<CSequencerClient> client(new CSequencerClient(seq, port, device));
    if (!client->m_Stop.Valid()) {
        failure = MidiOpenFailure::DeviceError;
        return nullptr;
    }
    try {
        client->m_Reader = std::thread(&CSequencerClient::Read, client.get());
    } catch (const std::system_error&) {
        failure = MidiOpenFailure::DeviceError;
        return nullptr;
    }
    failure = MidiOpenFailure::None;
    return client;
}

CSequencerClient::CSequencerClient(snd_seq_t* seq, int port, SequencerAddress device)
    : m_pSeq(seq), m_nPort(port), m_nClient(snd_seq_client_id(seq)), m_Device(device) {}

CSequencerClient::~CSequencerClient() {
    StopReceiving();
    StopSending();
    m_Stop.Raise();
    if (m_Reader.joinable()) {
        m_Reader.join();
    }
    std::lock_guard lock(m_SeqMutex);
    // Closing ends our subscriptions too. The last one to the device's port closes the kernel's
    // RawMIDI output behind it, which waits up to 10 s for bytes that a device gone in the middle
    // of a message never takes: that wait is cut short (docs/platform-notes.md, "Sequencer
    // subscriptions and the card's RawMIDI").
    if (m_bGone.load()) {
        RunInterrupting([seq = m_pSeq] { snd_seq_close(seq); }, std::chrono::milliseconds(0));
    } else {
        snd_seq_close(m_pSeq);
    }
}

MidiOpenFailure CSequencerClient::ReceiveFrom(MidiInputSink sink, DeviceGoneHandler gone,
                                              StrangerWatch strangers) {
    {
        std::lock_guard lock(m_HandlerMutex);
        m_Sink = std::move(sink);
        m_InputGone = std::move(gone);
        m_Strangers = std::move(strangers);
        m_bReceiving = true;
    }
    std::lock_guard lock(m_SeqMutex);
    const int error = snd_seq_connect_from(m_pSeq, m_nPort, m_Device.client, m_Device.port);
    if (error < 0) {
        std::lock_guard handlers(m_HandlerMutex);
        m_bReceiving = false;
        return FailureOf(error);
    }
    return MidiOpenFailure::None;
}

MidiOpenFailure CSequencerClient::SendTo(std::optional<KernelMidiSubstream> room,
                                         DeviceGoneHandler gone) {
    {
        std::lock_guard lock(m_HandlerMutex);
        m_OutputGone = std::move(gone);
        m_bSending = true;
    }
    {
        std::lock_guard lock(m_SeqMutex);
        // The subscription makes the kernel open the device's RawMIDI output: a device that
        // another program holds exclusively refuses here, as busy (docs/platform-notes.md,
        // "Sequencer subscriptions and the card's RawMIDI").
        const int error = snd_seq_connect_to(m_pSeq, m_nPort, m_Device.client, m_Device.port);
        if (error < 0) {
            std::lock_guard handlers(m_HandlerMutex);
            m_bSending = false;
            return FailureOf(error);
        }
    }
    // Paced by the kernel's room only where it tells it; else at the blind pace.
    if (room) {
        m_Room.emplace(*room);
        if (!m_Room->Now()) {
            m_Room.reset();
        }
    }
    return MidiOpenFailure::None;
}

void CSequencerClient::StopReceiving() {
    std::lock_guard lock(m_HandlerMutex);
    m_bReceiving = false;
    m_Sink = nullptr;
    m_InputGone = nullptr;
}

void CSequencerClient::StopSending() {
    std::lock_guard lock(m_HandlerMutex);
    m_bSending = false;
    m_OutputGone = nullptr;
}

bool CSequencerClient::PauseUnlessStopped(std::chrono::milliseconds time) {
    return m_pClock->Wait(time, [this](std::chrono::microseconds left) {
        return m_Stop.SleepUnlessRaised(std::chrono::ceil<std::chrono::milliseconds>(left));
    });
}

MidiSendResult CSequencerClient::Send(std::span<const std::uint8_t> bytes,
                                      std::chrono::milliseconds stallLimit) {
    while (!bytes.empty()) {
        const std::span<const std::uint8_t> piece =
            bytes.first(std::min(bytes.size(), kSequencerPieceBytes));
        // Wait for room for the whole piece: an event that does not fit is dropped whole.
        const std::chrono::milliseconds stallBy = m_pClock->Now() + stallLimit;
        if (m_Room) {
            for (;;) {
                if (m_bGone.load()) {
                    return MidiSendResult::Gone;
                }
                const std::optional<std::size_t> room = m_Room->Now();
                if (!room) {
                    // Not told this time: this piece at the blind pace.
                    if (PauseUnlessStopped(kBlindPiecePause)) {
                        return MidiSendResult::Refused;  // the output is closing
                    }
                    break;
                }
                if (*room >= piece.size()) {
                    break;
                }
                if (m_pClock->Now() >= stallBy) {
                    return MidiSendResult::Stalled;
                }
                if (PauseUnlessStopped(kRoomPoll)) {
                    return MidiSendResult::Refused;  // the output is closing
                }
            }
        }
        if (!SendPiece(piece)) {
            return m_bGone.load() ? MidiSendResult::Gone : MidiSendResult::Refused;
        }
        bytes = bytes.subspan(piece.size());
        if (!m_Room && !bytes.empty() && PauseUnlessStopped(kBlindPiecePause)) {
            return MidiSendResult::Refused;  // the output is closing
        }
    }
    return m_bGone.load() ? MidiSendResult::Gone : MidiSendResult::Sent;
}

bool CSequencerClient::SendPiece(std::span<const std::uint8_t> piece) {
    // What alsa-lib's snd_seq_ev_set_* macros fill in, without their narrowing conversions.
    snd_seq_event_t event{};
    event.type = SND_SEQ_EVENT_SYSEX;
    event.flags = SND_SEQ_EVENT_LENGTH_VARIABLE;
    event.queue = SND_SEQ_QUEUE_DIRECT;
    event.source.port = static_cast<unsigned char>(m_nPort);
    event.dest.client = static_cast<unsigned char>(m_Device.client);
    event.dest.port = static_cast<unsigned char>(m_Device.port);
    event.data.ext.len = static_cast<unsigned>(piece.size());
    // alsa-lib copies the bytes; it takes them as writable only by its signature.
    event.data.ext.ptr = const_cast<std::uint8_t*>(piece.data());
    for (int attempt = 0; attempt < 1000; ++attempt) {
        int result = 0;
        {
            std::lock_guard lock(m_SeqMutex);
            result = snd_seq_event_output_direct(m_pSeq, &event);
        }
        if (result >= 0) {
            return true;
        }
        if (result != -EAGAIN) {
            return false;
        }
        // Our client's output pool is full for a moment.
        if (PauseUnlessStopped(kRoomPoll)) {
            return false;
        }
    }
    return false;
}

void CSequencerClient::Read() {
    std::vector<pollfd> fds(
        1 + static_cast<std::size_t>(snd_seq_poll_descriptors_count(m_pSeq, POLLIN)));
    fds[0] = {m_Stop.Waitable(), POLLIN, 0};
    snd_seq_poll_descriptors(m_pSeq, fds.data() + 1, static_cast<unsigned>(fds.size() - 1), POLLIN);
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            TellGone();
            return;
        }
        if (fds[0].revents != 0 || m_Stop.IsRaised()) {
            return;
        }
        for (;;) {
            std::unique_lock lock(m_SeqMutex);
            snd_seq_event_t* event = nullptr;
            const int result = snd_seq_event_input(m_pSeq, &event);
            if (result == -EAGAIN || result == -EINTR) {
                break;
            }
            if (result == -ENOSPC) {
                continue;  // the kernel's input pool ran over: the assembler sees a short message
            }
            if (result < 0 || event == nullptr) {
                lock.unlock();
                TellGone();
                return;
            }
            // The event's bytes live in alsa-lib's buffer until the next input: copied out
            // before the lock goes.
            const OwnedSequencerEvent copy = CopySequencerEvent(*event);
            lock.unlock();
            Take(copy.event);
        }
    }
}

void CSequencerClient::Take(const snd_seq_event_t& event) {
    const snd_seq_addr_t source = event.source;
    // Only the system's announcements tell of clients and ports leaving; the kernel stamps each
    // event with its true sender, so another program cannot fake one.
    const bool announced = source.client == SND_SEQ_CLIENT_SYSTEM;
    switch (announced ? static_cast<int>(event.type) : static_cast<int>(SND_SEQ_EVENT_NONE)) {
        case SND_SEQ_EVENT_CLIENT_EXIT:
            if (event.data.addr.client == m_Device.client) {
                TellGone();
            }
            return;
        case SND_SEQ_EVENT_PORT_EXIT:
            if (event.data.addr.client == m_Device.client &&
                event.data.addr.port == m_Device.port) {
                TellGone();
            }
            return;
        case SND_SEQ_EVENT_PORT_UNSUBSCRIBED: {
            // Someone else broke one of our subscriptions with the device.
            const snd_seq_connect_t& c = event.data.connect;
            const bool ours = (c.sender.client == m_nClient && c.sender.port == m_nPort) ||
                              (c.dest.client == m_nClient && c.dest.port == m_nPort);
            const bool device =
                (c.sender.client == m_Device.client && c.sender.port == m_Device.port) ||
                (c.dest.client == m_Device.client && c.dest.port == m_Device.port);
            if (ours && device) {
                TellGone();
            }
            return;
        }
        default:
            break;
    }
    if (event.type != SND_SEQ_EVENT_SYSEX) {
        return;  // notes, clocks and the like: nothing of the update
    }
    std::lock_guard lock(m_HandlerMutex);
    if (source.client != m_Device.client || source.port != m_Device.port) {
        // Sent straight to our port by another program (nobody can subscribe to it): dropped,
        // and told once per sender.
        if (m_Strangers.tally) {
            m_Strangers.tally->seen.fetch_add(1);
            m_Strangers.tally->cut.fetch_add(1);
        }
        if (m_Strangers.told && m_StrangersTold.insert({source.client, source.port}).second) {
            m_Strangers.told(
                {.place = StrangerPlace::OurInput,
                 .port = std::to_string(source.client) + ":" + std::to_string(source.port),
                 .cameBack = false,
                 .cut = true});
        }
        return;
    }
    if (!m_bReceiving || !m_Sink) {
        return;
    }
    std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(event.data.ext.ptr),
                                        event.data.ext.len);
    while (!bytes.empty()) {
        const std::size_t length = std::min(bytes.size(), kMidiInPieceSize);
        m_Sink(bytes.first(length));
        bytes = bytes.subspan(length);
    }
}

void CSequencerClient::TellGone() {
    if (m_bGone.exchange(true)) {
        return;
    }
    std::lock_guard lock(m_HandlerMutex);
    if (m_InputGone) {
        m_InputGone();
    }
    if (m_OutputGone) {
        m_OutputGone();
    }
}

}  // namespace ferd

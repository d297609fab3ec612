// CMidiInPort over IMidiServices: the received-message queue, its lock, and the ring that a
// real-time input thread writes instead.
#include "midi/midi_in_port.h"

#include "midi/sysex_assembler.h"

namespace ferd {

namespace {
// Room for at least 15 pieces of the longest size, or thousands of short replies: what arrives
// while the dispatch thread waits for a turn on a busy machine.
constexpr std::size_t kRealTimeRingBytes = 128 * 1024;
// An empty ring takes any piece, so that a piece the queue had no room for is not lost for good.
static_assert(CMessageRing::MaxSureMessage(kRealTimeRingBytes) >= kMidiInPieceSize);
constexpr std::uint8_t kSysExStart = 0xF0;
}  // namespace

CMidiInPort::CMidiInPort() : CMidiInPort(CreateSystemMidiServices()) {}

CMidiInPort::CMidiInPort(std::shared_ptr<IMidiServices> services)
    : m_pServices(std::move(services)), m_Ring(kRealTimeRingBytes) {}

CMidiInPort::~CMidiInPort() {
    Close();
    std::lock_guard lock(m_QueueLock);
    m_Queue.Clear();
}

bool CMidiInPort::Open(const MidiPort& port) {
    std::lock_guard lock(m_StateMutex);
    if (m_pConnection) {
        return true;
    }
    if (!m_pServices) {
        m_OpenFailure = MidiOpenFailure::NoSuchPort;
        return false;
    }
    const int opening = m_nOpening.fetch_add(1) + 1;
    m_bDeviceGone.store(false);
    // No input thread runs while closed; the one that the open starts sees this write.
    m_bSkipToStart = false;
    MidiInputSink sink;
    if (m_pServices->InputIsRealTime(port)) {
        sink = [this](std::span<const std::uint8_t> message) { AppendRealTime(message); };
    } else {
        sink = [this](std::span<const std::uint8_t> message) { Append(message); };
    }
    StrangerWatch strangers{
        .tally = m_pStrangers,
        .told = [this, opening](const StrangerEvent& event) { OnStranger(opening, event); }};
    auto opened = m_pServices->OpenInput(
        port, std::move(sink), [this, opening] { OnDeviceGone(opening); }, std::move(strangers));
    m_pConnection = std::move(opened.connection);
    m_OpenFailure = m_pConnection ? MidiOpenFailure::None : opened.failure;
    return m_pConnection != nullptr;
}

MidiOpenFailure CMidiInPort::LastOpenFailure() const {
    std::lock_guard lock(m_StateMutex);
    return m_OpenFailure;
}

void CMidiInPort::SetDeviceGoneHandler(std::function<void()> handler) {
    std::lock_guard lock(m_GoneMutex);
    m_GoneHandler = std::move(handler);
}

void CMidiInPort::OnDeviceGone(int opening) {
    if (opening != m_nOpening.load() || m_bDeviceGone.exchange(true)) {
        return;
    }
    std::lock_guard lock(m_GoneMutex);
    if (m_GoneHandler) {
        m_GoneHandler();
    }
}

void CMidiInPort::SetStrangerHandler(std::function<void(const StrangerEvent&)> handler) {
    std::lock_guard lock(m_StrangerMutex);
    m_StrangerHandler = std::move(handler);
}

void CMidiInPort::OnStranger(int opening, const StrangerEvent& event) {
    if (opening != m_nOpening.load()) {
        return;
    }
    std::lock_guard lock(m_StrangerMutex);
    if (m_StrangerHandler) {
        m_StrangerHandler(event);
    }
}

std::string CMidiInPort::Route() const {
    std::lock_guard lock(m_StateMutex);
    return m_pConnection ? m_pConnection->Route() : std::string();
}

bool CMidiInPort::IsServiceEnded() const {
    std::lock_guard lock(m_StateMutex);
    return m_pConnection && m_pConnection->ServiceEnded();
}

std::uint64_t CMidiInPort::OverrunBytes() const {
    std::lock_guard lock(m_StateMutex);
    return m_pConnection ? m_pConnection->OverrunBytes() : 0;
}

bool CMidiInPort::Close() {
    std::unique_ptr<IMidiInputConnection> connection;
    {
        std::lock_guard lock(m_StateMutex);
        connection.swap(m_pConnection);
    }
    // Destroying the connection stops the input thread's calls into Append.
    return connection != nullptr;
}

bool CMidiInPort::ContinuesALoss(std::span<const std::uint8_t> message) {
    // A piece that continues a lost message would read as a message of its own.
    if (m_bSkipToStart && message.front() != kSysExStart) {
        return true;
    }
    m_bSkipToStart = false;
    return false;
}

void CMidiInPort::CountLoss() {
    m_nLost.fetch_add(1, std::memory_order_relaxed);
    m_bSkipToStart = true;
}

void CMidiInPort::Append(std::span<const std::uint8_t> message) {
    if (message.empty() || ContinuesALoss(message)) {
        return;
    }
    // Copy before taking the lock, so that the consumer waits for a link only.
    std::vector<std::uint8_t> copy(message.begin(), message.end());
    bool queued = false;
    {
        std::lock_guard lock(m_QueueLock);
        // Left from a real-time input before a reopen: older, so it goes first, and what still
        // waits in the ring keeps this one out.
        queued = TakeRealTimeMessages() && m_Queue.TryPush(copy);
    }
    if (!queued) {
        CountLoss();  // its copy is freed here, outside the lock
        return;
    }
    m_Arrivals.Raise();
}

void CMidiInPort::AppendRealTime(std::span<const std::uint8_t> message) {
    if (message.empty() || ContinuesALoss(message)) {
        return;
    }
    if (!m_Ring.Push(message)) {
        CountLoss();
        return;
    }
    m_Arrivals.Raise();
}

bool CMidiInPort::TakeRealTimeMessages() {
    while (const auto message = m_Ring.Front()) {
        // What does not fit waits in the ring, which then fills, and the input thread counts
        // what the ring cannot take.
        if (!m_Queue.TryPush(*message)) {
            return false;
        }
        m_Ring.Pop();
    }
    return true;
}

std::optional<std::span<const std::uint8_t>> CMidiInPort::GetFrontMessage() {
    std::lock_guard lock(m_QueueLock);
    TakeRealTimeMessages();
    return m_Queue.Front();
}

void CMidiInPort::PopFrontMessage() {
    std::vector<std::uint8_t> oldest;
    {
        std::lock_guard lock(m_QueueLock);
        oldest = m_Queue.PopFront();
    }
    // The bytes are freed here, after the lock is released.
}

}  // namespace ferd

// CMidiInPort over IMidiServices: the received-message queue and its lock.
#include "midi/midi_in_port.h"

namespace ferd {

CMidiInPort::CMidiInPort() : CMidiInPort(CreateSystemMidiServices()) {}

CMidiInPort::CMidiInPort(std::shared_ptr<IMidiServices> services)
    : m_pServices(std::move(services)), m_List(m_pServices, PortDirection::Input) {}

CMidiInPort::~CMidiInPort() {
    Close();
    std::lock_guard lock(m_QueueLock);
    m_Queue.clear();
}

bool CMidiInPort::Open(int index) {
    std::lock_guard lock(m_StateMutex);
    if (m_pConnection) {
        return true;
    }
    m_nDevice = index;
    const std::optional<MidiEndpoint> endpoint = m_List.EndpointAt(index);
    if (!endpoint || !m_pServices) {
        m_OpenFailure = MidiOpenFailure::NoSuchPort;
        return false;
    }
    const int opening = m_nOpening.fetch_add(1) + 1;
    m_bDeviceGone.store(false);
    auto opened = m_pServices->OpenInput(
        *endpoint, [this](std::span<const std::uint8_t> message) { Append(message); },
        [this, opening] { OnDeviceGone(opening); });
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

bool CMidiInPort::Close() {
    std::unique_ptr<IMidiInputConnection> connection;
    {
        std::lock_guard lock(m_StateMutex);
        connection.swap(m_pConnection);
    }
    // Destroying the connection stops the input thread's calls into Append.
    return connection != nullptr;
}

bool CMidiInPort::IsOpen() const {
    std::lock_guard lock(m_StateMutex);
    return m_pConnection != nullptr;
}

void CMidiInPort::Append(std::span<const std::uint8_t> message) {
    if (message.empty()) {
        return;
    }
    // Copy before taking the lock, so that the consumer waits for a link only.
    std::vector<std::uint8_t> copy(message.begin(), message.end());
    {
        std::lock_guard lock(m_QueueLock);
        m_Queue.push_back(std::move(copy));
    }
    m_Arrivals.Raise();
}

std::optional<std::span<const std::uint8_t>> CMidiInPort::GetFrontMessage() {
    std::lock_guard lock(m_QueueLock);
    if (m_Queue.empty()) {
        return std::nullopt;
    }
    return std::span<const std::uint8_t>(m_Queue.front());
}

void CMidiInPort::PopFrontMessage() {
    std::vector<std::uint8_t> oldest;
    {
        std::lock_guard lock(m_QueueLock);
        if (m_Queue.empty()) {
            return;
        }
        oldest.swap(m_Queue.front());
        m_Queue.pop_front();
    }
    // The bytes are freed here, after the lock is released.
}

int CMidiInPort::GetDeviceCount() const {
    return m_List.Refresh();
}

std::string CMidiInPort::GetDeviceName(int index) const {
    return m_List.NameAt(index);
}

std::optional<PortEntry> CMidiInPort::GetDeviceEntry(int index) const {
    return m_List.EntryAt(index);
}

}  // namespace ferd

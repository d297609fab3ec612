// CMidiOutPort over IMidiServices.
#include "midi/midi_out_port.h"

namespace ferd {

// Keeps at most one output connection, which Open obtains from the services and SendLongMessage
// writes through. The connection is shared: a sender copies the pointer under the state lock and
// sends without that lock, so Close can drop the port's reference while a send runs. Open numbers
// each attempt and binds that number into the callbacks it hands out, which lets a call from an
// earlier opening be recognised and ignored once a new one has begun.
CMidiOutPort::CMidiOutPort() : CMidiOutPort(CreateSystemMidiServices()) {}

CMidiOutPort::CMidiOutPort(std::shared_ptr<IMidiServices> services)
    : m_pServices(std::move(services)) {}

CMidiOutPort::~CMidiOutPort() {
    Close();
    // A send still running on another thread uses this object's lock: wait it out.
    std::lock_guard sendLock(m_SendMutex);
}

bool CMidiOutPort::Open(const MidiPort& port) {
    {
        std::lock_guard lock(m_StateMutex);
        if (m_pConnection && port == m_Port) {
            return true;
        }
    }
    Close();
    // Counted up before the gone flag is cleared: in the other order, a late call from the
    // previous opening could still match and set the flag again for the new one. On the third Open
    // the number is 3, so a call that carries 2 returns at once.
    const int opening = m_nOpening.fetch_add(1) + 1;
    m_bDeviceGone.store(false);
    MidiOpenResult<IMidiOutputConnection> opened{nullptr, MidiOpenFailure::NoSuchPort};
    if (m_pServices) {
        StrangerWatch strangers{
            .tally = m_pStrangers,
            .told = [this, opening](const StrangerEvent& event) { OnStranger(opening, event); }};
        // Runs without the state lock, so the getters on other threads do not wait for the device
        // to open.
        opened = m_pServices->OpenOutput(
            port, [this, opening] { OnDeviceGone(opening); }, std::move(strangers));
    }
    std::lock_guard lock(m_StateMutex);
    // Kept after a failure too; a retry on the same port still opens, because the early return
    // above also needs a connection.
    m_Port = port;
    m_pConnection = std::move(opened.connection);
    m_OpenFailure = m_pConnection ? MidiOpenFailure::None : opened.failure;
    if (m_pConnection) {
        // Set while the state lock is held, so no send can pick up the connection before it has
        // its clock.
        m_pConnection->UseClock(*m_pWaitClock);
        m_pConnection->WatchService([this, opening] { OnServiceStall(opening); });
    }
    return m_pConnection != nullptr;
}

void CMidiOutPort::SetServiceStallHandler(std::function<void()> handler) {
    std::lock_guard lock(m_StallMutex);
    m_StallHandler = std::move(handler);
}

void CMidiOutPort::OnServiceStall(int opening) {
    if (opening != m_nOpening.load()) {
        return;
    }
    std::lock_guard lock(m_StallMutex);
    if (m_StallHandler) {
        m_StallHandler();
    }
}

std::chrono::milliseconds CMidiOutPort::ServiceStalledTime() const {
    std::lock_guard lock(m_StateMutex);
    return m_pConnection ? m_pConnection->StalledTime() : std::chrono::milliseconds{0};
}

bool CMidiOutPort::IsServiceEnded() const {
    std::lock_guard lock(m_StateMutex);
    return m_pConnection && m_pConnection->ServiceEnded();
}

MidiOpenFailure CMidiOutPort::LastOpenFailure() const {
    std::lock_guard lock(m_StateMutex);
    return m_OpenFailure;
}

void CMidiOutPort::SetDeviceGoneHandler(std::function<void()> handler) {
    std::lock_guard lock(m_GoneMutex);
    m_GoneHandler = std::move(handler);
}

void CMidiOutPort::OnDeviceGone(int opening) {
    // The exchange lets only the first call of an opening through; later ones find the flag
    // already true.
    if (opening != m_nOpening.load() || m_bDeviceGone.exchange(true)) {
        return;
    }
    std::lock_guard lock(m_GoneMutex);
    if (m_GoneHandler) {
        m_GoneHandler();
    }
}

void CMidiOutPort::SetStrangerHandler(std::function<void(const StrangerEvent&)> handler) {
    std::lock_guard lock(m_StrangerMutex);
    m_StrangerHandler = std::move(handler);
}

void CMidiOutPort::OnStranger(int opening, const StrangerEvent& event) {
    if (opening != m_nOpening.load()) {
        return;
    }
    std::lock_guard lock(m_StrangerMutex);
    if (m_StrangerHandler) {
        m_StrangerHandler(event);
    }
}

bool CMidiOutPort::Close() {
    // Declared outside the locked block, so that if this is the last reference, the connection is
    // destroyed after the lock is released.
    std::shared_ptr<IMidiOutputConnection> connection;
    {
        std::lock_guard lock(m_StateMutex);
        connection.swap(m_pConnection);
    }
    // A send in progress holds its own reference; the device closes when the last one goes.
    return connection != nullptr;
}

MidiSendResult CMidiOutPort::SendLongMessage(std::span<const std::uint8_t> bytes) {
    if (m_bDeviceGone.load()) {
        return MidiSendResult::Gone;  // nothing would arrive: fail now rather than after a limit
    }
    std::lock_guard sendLock(m_SendMutex);
    std::shared_ptr<IMidiOutputConnection> connection;
    {
        std::lock_guard lock(m_StateMutex);
        connection = m_pConnection;
    }
    if (!connection || bytes.empty()) {
        return MidiSendResult::Refused;
    }
    // Checked again: the send that this one waited behind may have found the device gone.
    if (m_bDeviceGone.load()) {
        return MidiSendResult::Gone;
    }
    return connection->Send(bytes);
}

std::string CMidiOutPort::Route() const {
    std::lock_guard lock(m_StateMutex);
    return m_pConnection ? m_pConnection->Route() : std::string();
}

}  // namespace ferd

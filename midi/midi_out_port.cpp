// CMidiOutPort over IMidiServices.
#include "midi/midi_out_port.h"

#include "midi/short_message.h"

namespace ferd {

CMidiOutPort::CMidiOutPort() : CMidiOutPort(CreateSystemMidiServices()) {}

CMidiOutPort::CMidiOutPort(std::shared_ptr<IMidiServices> services)
    : m_pServices(std::move(services)), m_List(m_pServices, PortDirection::Output) {}

CMidiOutPort::~CMidiOutPort() {
    Close();
    // A send still running on another thread uses this object's lock: wait it out.
    std::lock_guard sendLock(m_SendMutex);
}

bool CMidiOutPort::Open(int index) {
    {
        std::lock_guard lock(m_StateMutex);
        if (m_pConnection && index == m_nDevice) {
            return true;
        }
    }
    Close();
    const std::optional<MidiEndpoint> endpoint = m_List.EndpointAt(index);
    std::shared_ptr<IMidiOutputConnection> connection;
    if (endpoint && m_pServices) {
        connection = m_pServices->OpenOutput(*endpoint);
    }
    std::lock_guard lock(m_StateMutex);
    m_nDevice = index;
    m_pConnection = std::move(connection);
    return m_pConnection != nullptr;
}

bool CMidiOutPort::Close() {
    std::shared_ptr<IMidiOutputConnection> connection;
    {
        std::lock_guard lock(m_StateMutex);
        connection.swap(m_pConnection);
    }
    // A send in progress holds its own reference; the device closes when the last one goes.
    return connection != nullptr;
}

bool CMidiOutPort::IsOpen() const {
    std::lock_guard lock(m_StateMutex);
    return m_pConnection != nullptr;
}

bool CMidiOutPort::Send(std::span<const std::uint8_t> bytes) {
    std::lock_guard sendLock(m_SendMutex);
    std::shared_ptr<IMidiOutputConnection> connection;
    {
        std::lock_guard lock(m_StateMutex);
        connection = m_pConnection;
    }
    return connection && !bytes.empty() && connection->Send(bytes);
}

bool CMidiOutPort::SendLongMessage(std::span<const std::uint8_t> message) {
    return Send(message);
}

bool CMidiOutPort::SendShortMessage(std::uint32_t packed) {
    const ShortMessageBytes message = UnpackShortMessage(packed);
    return message.length != 0 && Send(std::span(message.bytes).first(message.length));
}

bool CMidiOutPort::SendShortMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    return SendShortMessage(PackShortMessage(status, data1, data2));
}

int CMidiOutPort::GetDeviceCount() const {
    return m_List.Refresh();
}

std::string CMidiOutPort::GetDeviceName(int index) const {
    return m_List.NameAt(index);
}

}  // namespace ferd

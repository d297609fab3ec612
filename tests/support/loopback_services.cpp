// The in-process MIDI services.
#include "tests/support/loopback_services.h"

#include <utility>

namespace ferd {

// An open input is known by its port id and the generation the port had when it opened, not by a
// pointer into the map. Closing passes both back, so a connection whose device vanished finds a
// newer generation and leaves alone whoever opened the port next.
class CLoopbackServices::CInput : public IMidiInputConnection {
public:
    CInput(CLoopbackServices& services, int id, int generation)
        : m_Services(services), m_nId(id), m_nGeneration(generation) {}
    // Takes m_Mutex through Close, so the connection must not be destroyed inside its own sink or
    // gone handler, which run with that lock held.
    ~CInput() override { m_Services.Close(m_nId, m_nGeneration); }
    // Read by id alone: the total belongs to the port, carries over from one opening to the next
    // and stays readable after the device has vanished.
    std::uint64_t OverrunBytes() const override { return m_Services.Overruns(m_nId); }

private:
    CLoopbackServices& m_Services;
    int m_nId;
    int m_nGeneration;
};

class CLoopbackServices::COutput : public IMidiOutputConnection {
public:
    COutput(CLoopbackServices& services, int id, int generation)
        : m_Services(services), m_nId(id), m_nGeneration(generation) {}
    ~COutput() override { m_Services.Close(m_nId, m_nGeneration); }
    bool Send(std::span<const std::uint8_t> bytes) override {
        return m_Services.Send(m_nId, m_nGeneration, bytes);
    }
    bool ServiceEnded() const override { return m_Services.m_bServiceEnded.load(); }
    void WatchService(std::function<void()> stalled) override {
        m_Services.Watch(m_nId, m_nGeneration, std::move(stalled));
    }

private:
    CLoopbackServices& m_Services;
    int m_nId;
    int m_nGeneration;
};

int CLoopbackServices::AddInput(std::string name) {
    std::lock_guard lock(m_Mutex);
    const int id = m_nNextId++;
    Port& port = m_Ports[id];
    port.name = std::move(name);
    port.isInput = true;
    return id;
}

int CLoopbackServices::AddOutput(std::string name, DeviceFunction device) {
    std::lock_guard lock(m_Mutex);
    const int id = m_nNextId++;
    Port& port = m_Ports[id];
    port.name = std::move(name);
    port.device = std::move(device);
    return id;
}

void CLoopbackServices::SetDevice(int outputId, DeviceFunction device) {
    std::lock_guard lock(m_Mutex);
    if (auto it = m_Ports.find(outputId); it != m_Ports.end()) {
        it->second.device = std::move(device);
    }
}

// The lock stays held while the assembler feeds the sink, so a Close on another thread waits for
// it and no message reaches a closed connection. Pieces of one message may come in separate calls,
// since the assembler lives as long as the opening.
bool CLoopbackServices::Push(int inputId, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(m_Mutex);
    auto it = m_Ports.find(inputId);
    if (it == m_Ports.end() || !it->second.isInput || !it->second.open || !it->second.present) {
        return false;
    }
    Port& port = it->second;
    port.assembler->Feed(bytes, port.sink);
    return true;
}

void CLoopbackServices::SetPresent(int portId, bool present) {
    std::lock_guard lock(m_Mutex);
    if (auto it = m_Ports.find(portId); it != m_Ports.end()) {
        Port& port = it->second;
        port.present = present;
        if (!present && port.open) {
            // The connection object still exists, but its generation no longer matches. Opened at
            // generation 4, it is left behind at 5: its sends return false, its Close does
            // nothing, and a later opening at 5 is not disturbed. Setting present back to true
            // does not reopen the port.
            port.open = false;
            ++port.generation;
            port.sink = nullptr;
            port.assembler.reset();
            // Emptied before the call, so one opening reports its device gone at most once.
            if (DeviceGoneHandler gone = std::exchange(port.gone, nullptr)) {
                gone();
            }
        }
    }
}

bool CLoopbackServices::IsOpen(int portId) const {
    std::lock_guard lock(m_Mutex);
    auto it = m_Ports.find(portId);
    return it != m_Ports.end() && it->second.open;
}

// Counts successful openings: closing does not lower it and refused attempts do not raise it. An
// unknown id gives 0.
int CLoopbackServices::OpenCount(int portId) const {
    std::lock_guard lock(m_Mutex);
    auto it = m_Ports.find(portId);
    return it == m_Ports.end() ? 0 : it->second.openCount;
}

std::vector<MidiEndpoint> CLoopbackServices::List(bool inputs) {
    std::lock_guard lock(m_Mutex);
    std::vector<MidiEndpoint> list;
    for (const auto& [id, port] : m_Ports) {
        if (port.isInput == inputs && port.present) {
            // The address is the port's id in decimal, which IdOf turns back into the map key when
            // the endpoint is opened, so two ports may share a name. The map lists them by
            // ascending id.
            list.push_back({MidiBackend::Loopback, port.name, std::to_string(id)});
        }
    }
    return list;
}

void CLoopbackServices::SetRealTimeInputs(bool realTime) {
    std::lock_guard lock(m_Mutex);
    m_bRealTimeInputs = realTime;
}

bool CLoopbackServices::InputIsRealTime(const MidiEndpoint& /*endpoint*/) const {
    std::lock_guard lock(m_Mutex);
    return m_bRealTimeInputs;
}

void CLoopbackServices::SetServerName(std::string name) {
    std::lock_guard lock(m_Mutex);
    m_ServerName = std::move(name);
}

std::string CLoopbackServices::ServerName(const MidiEndpoint& /*endpoint*/) const {
    std::lock_guard lock(m_Mutex);
    return m_ServerName;
}

std::vector<MidiEndpoint> CLoopbackServices::ListInputs() {
    return List(true);
}

std::vector<MidiEndpoint> CLoopbackServices::ListOutputs() {
    return List(false);
}

namespace {
// Gives 0 for an endpoint of another backend or an address that is not plain digits: "12" gives
// 12, "12a" and "-1" give 0. The limit of nine digits keeps the value at 999999999 or below, which
// fits a 32-bit int, so std::stoi cannot throw for range.
int IdOf(const MidiEndpoint& endpoint) {
    if (endpoint.backend != MidiBackend::Loopback || endpoint.address.empty() ||
        endpoint.address.size() > 9 ||
        endpoint.address.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    return std::stoi(endpoint.address);
}
}  // namespace

MidiOpenResult<IMidiInputConnection> CLoopbackServices::OpenInput(const MidiEndpoint& endpoint,
                                                                  MidiInputSink sink,
                                                                  DeviceGoneHandler gone,
                                                                  StrangerWatch /*strangers*/) {
    const int id = IdOf(endpoint);
    std::lock_guard lock(m_Mutex);
    auto it = m_Ports.find(id);
    // An empty sink is refused with the same failure as a missing port, before anything in the
    // port changes.
    if (it == m_Ports.end() || !it->second.isInput || !it->second.present || !sink) {
        return {nullptr, MidiOpenFailure::NoSuchPort};
    }
    Port& port = it->second;
    // One program at a time may hold a device, as with hardware.
    if (port.open) {
        return {nullptr, MidiOpenFailure::Busy};
    }
    port.open = true;
    ++port.openCount;
    port.sink = std::move(sink);
    port.gone = std::move(gone);
    port.assembler = std::make_unique<CSysExAssembler>();
    // Carries the port's current generation; opening does not advance it, closing and vanishing
    // do.
    return {std::make_unique<CInput>(*this, id, port.generation), MidiOpenFailure::None};
}

MidiOpenResult<IMidiOutputConnection> CLoopbackServices::OpenOutput(const MidiEndpoint& endpoint,
                                                                    DeviceGoneHandler gone,
                                                                    StrangerWatch /*strangers*/) {
    const int id = IdOf(endpoint);
    std::lock_guard lock(m_Mutex);
    auto it = m_Ports.find(id);
    if (it == m_Ports.end() || it->second.isInput || !it->second.present) {
        return {nullptr, MidiOpenFailure::NoSuchPort};
    }
    Port& port = it->second;
    if (port.open) {
        return {nullptr, MidiOpenFailure::Busy};
    }
    port.open = true;
    ++port.openCount;
    port.gone = std::move(gone);
    return {std::make_unique<COutput>(*this, id, port.generation), MidiOpenFailure::None};
}

// A connection that was cut or closed cannot install its watch on a later opening of the same
// port.
void CLoopbackServices::Watch(int id, int generation, std::function<void()> stalled) {
    std::lock_guard lock(m_Mutex);
    auto it = m_Ports.find(id);
    if (it != m_Ports.end() && it->second.open && it->second.generation == generation) {
        it->second.stalled = std::move(stalled);
    }
}

void CLoopbackServices::Stall(int outputId) {
    std::function<void()> stalled;
    {
        std::lock_guard lock(m_Mutex);
        if (auto it = m_Ports.find(outputId); it != m_Ports.end() && it->second.open) {
            // Copied here and called after the lock is released, so the watch may call back into
            // the services, even to close the connection. It stays installed: a second Stall calls
            // it again.
            stalled = it->second.stalled;
        }
    }
    if (stalled) {
        stalled();
    }
}

void CLoopbackServices::Close(int id, int generation) {
    std::lock_guard lock(m_Mutex);
    auto it = m_Ports.find(id);
    if (it == m_Ports.end() || it->second.generation != generation || !it->second.open) {
        return;  // cut when its device vanished
    }
    Port& port = it->second;
    port.open = false;
    // Retires this opening's number, so a late send that carries it is turned away even once the
    // port is open again.
    ++port.generation;
    port.sink = nullptr;
    port.gone = nullptr;
    port.stalled = nullptr;
    port.assembler.reset();
}

// True means the port was open for this generation, whether or not it has a device function;
// without one the bytes go nowhere. The function is copied under the lock, so a SetDevice during a
// send takes effect from the next one.
bool CLoopbackServices::Send(int id, int generation, std::span<const std::uint8_t> bytes) {
    DeviceFunction device;
    {
        std::lock_guard lock(m_Mutex);
        auto it = m_Ports.find(id);
        if (it == m_Ports.end() || !it->second.open || it->second.generation != generation) {
            return false;
        }
        device = it->second.device;
    }
    // Outside the lock: the device answers by pushing into an input port.
    if (device) {
        device(bytes);
    }
    return true;
}

void CLoopbackServices::AddOverruns(int inputId, std::uint64_t bytes) {
    const std::lock_guard lock(m_Mutex);
    if (const auto it = m_Ports.find(inputId); it != m_Ports.end()) {
        it->second.overruns += bytes;
    }
}

std::uint64_t CLoopbackServices::Overruns(int id) const {
    const std::lock_guard lock(m_Mutex);
    const auto it = m_Ports.find(id);
    return it != m_Ports.end() ? it->second.overruns : 0;
}

}  // namespace ferd

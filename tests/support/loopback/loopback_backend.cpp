// The in-process MIDI backend.
#include "tests/support/loopback/loopback_backend.h"

#include <thread>
#include <utility>

namespace ferd {

// An open input as its user holds it; destroying it closes the port. It keeps a reference to the
// backend, which must therefore outlive it. The generation is the port's value at opening, so that
// a handle whose port was cut can be told from a later opening of the same port.
class CLoopbackBackend::CInput : public IMidiInputConnection {
public:
    CInput(CLoopbackBackend& services, int id, int generation)
        : m_Services(services), m_nId(id), m_nGeneration(generation) {}
    ~CInput() override { m_Services.Close(m_nId, m_nGeneration); }
    // Asked by id alone, without the generation, so the count can still be read after the device
    // has vanished.
    std::uint64_t OverrunBytes() const override { return m_Services.Overruns(m_nId); }

private:
    CLoopbackBackend& m_Services;
    int m_nId;
    int m_nGeneration;
};

class CLoopbackBackend::COutput : public IMidiOutputConnection {
public:
    COutput(CLoopbackBackend& services, int id, int generation)
        : m_Services(services), m_nId(id), m_nGeneration(generation) {}
    ~COutput() override { m_Services.Close(m_nId, m_nGeneration); }
    MidiSendResult Send(std::span<const std::uint8_t> bytes) override {
        return m_Services.Send(m_nId, m_nGeneration, bytes, *m_pClock);
    }
    // Only the address is kept: the clock must live as long as this connection may send.
    void UseClock(IWaitClock& clock) override { m_pClock = &clock; }
    bool ServiceEnded() const override { return m_Services.m_bServiceEnded.load(); }
    void WatchService(std::function<void()> stalled) override {
        m_Services.Watch(m_nId, m_nGeneration, std::move(stalled));
    }

private:
    CLoopbackBackend& m_Services;
    int m_nId;
    int m_nGeneration;
    IWaitClock* m_pClock = &SteadyWaitClock();
};

int CLoopbackBackend::AddInput(std::string name) {
    std::lock_guard lock(m_Mutex);
    const int id = m_nNextId++;
    Port& port = m_Ports[id];
    port.name = std::move(name);
    port.isInput = true;
    return id;
}

int CLoopbackBackend::AddOutput(std::string name, DeviceFunction device) {
    std::lock_guard lock(m_Mutex);
    const int id = m_nNextId++;
    Port& port = m_Ports[id];
    port.name = std::move(name);
    port.device = std::move(device);
    return id;
}

void CLoopbackBackend::SetDevice(int outputId, DeviceFunction device) {
    std::lock_guard lock(m_Mutex);
    if (auto it = m_Ports.find(outputId); it != m_Ports.end()) {
        it->second.device = std::move(device);
    }
}

bool CLoopbackBackend::Push(int inputId, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(m_Mutex);
    auto it = m_Ports.find(inputId);
    if (it == m_Ports.end() || !it->second.isInput || !it->second.open || !it->second.present) {
        return false;
    }
    Port& port = it->second;
    // The sink runs on the caller's thread with m_Mutex held. Closing the port needs the same
    // mutex, so the sink cannot be cleared from another thread while a message is being delivered.
    port.assembler->Feed(bytes, port.sink);
    return true;
}

void CLoopbackBackend::SetPresent(int portId, bool present) {
    std::lock_guard lock(m_Mutex);
    if (auto it = m_Ports.find(portId); it != m_Ports.end()) {
        Port& port = it->second;
        port.present = present;
        if (!present && port.open) {
            port.open = false;
            // Cuts off the connection that is still held. If it was opened at generation 3, the
            // port is now at 4: its Send answers Gone and its destructor leaves the port alone,
            // even if someone else has opened it since.
            ++port.generation;
            port.sink = nullptr;
            port.assembler.reset();
            // The handler is taken out before the call, so it is told once per opening. It runs
            // with m_Mutex held.
            if (DeviceGoneHandler gone = std::exchange(port.gone, nullptr)) {
                gone();
            }
        }
    }
}

bool CLoopbackBackend::IsOpen(int portId) const {
    std::lock_guard lock(m_Mutex);
    auto it = m_Ports.find(portId);
    return it != m_Ports.end() && it->second.open;
}

int CLoopbackBackend::OpenCount(int portId) const {
    std::lock_guard lock(m_Mutex);
    auto it = m_Ports.find(portId);
    return it == m_Ports.end() ? 0 : it->second.openCount;
}

// An unknown id gives a port with an empty name but the id still in its address, which lets a test
// try to open a port that does not exist.
MidiPort CLoopbackBackend::PortOf(int portId) const {
    std::lock_guard lock(m_Mutex);
    const auto it = m_Ports.find(portId);
    return {.name = it != m_Ports.end() ? it->second.name : std::string(),
            .backend = m_Name,
            .address = TextAddress{std::to_string(portId)},
            .server = m_ServerName};
}

void CLoopbackBackend::Hold(bool held) {
    {
        const std::lock_guard lock(m_HoldMutex);
        m_bHeld = held;
    }
    m_HoldChanged.notify_all();
}

int CLoopbackBackend::HeldCalls() const {
    const std::lock_guard lock(m_HoldMutex);
    return m_nHeldCalls;
}

// Parks the calling thread until Hold(false). It has a mutex of its own, and callers come here
// before they take m_Mutex, so Push, SetPresent and the like keep working while a call is held.
void CLoopbackBackend::WaitWhileHeld() {
    std::unique_lock lock(m_HoldMutex);
    if (!m_bHeld) {
        return;
    }
    // Counted under the lock before waiting, so a test can poll HeldCalls to learn that a call is
    // really parked. The count drops only as each thread wakes, which may be shortly after
    // Hold(false) returns.
    ++m_nHeldCalls;
    m_HoldChanged.wait(lock, [this] { return !m_bHeld; });
    --m_nHeldCalls;
}

std::vector<MidiPort> CLoopbackBackend::List(PortDirection direction) {
    WaitWhileHeld();
    const bool inputs = direction == PortDirection::Input;
    std::lock_guard lock(m_Mutex);
    std::vector<MidiPort> list;
    for (const auto& [id, port] : m_Ports) {
        if (port.isInput == inputs && port.present) {
            list.push_back({.name = port.name,
                            .backend = m_Name,
                            .address = TextAddress{std::to_string(id)},
                            .server = m_ServerName});
        }
    }
    return list;
}

// Changes what InputIsRealTime reports; Push delivers on the caller's thread either way.
void CLoopbackBackend::SetRealTimeInputs(bool realTime) {
    std::lock_guard lock(m_Mutex);
    m_bRealTimeInputs = realTime;
}

bool CLoopbackBackend::InputIsRealTime() const {
    std::lock_guard lock(m_Mutex);
    return m_bRealTimeInputs;
}

void CLoopbackBackend::SetServerName(std::string name) {
    std::lock_guard lock(m_Mutex);
    m_ServerName = std::move(name);
}

DeviceKey CLoopbackBackend::KeyOf(const MidiPort& port) const {
    return PortKey(port, m_Name);
}

namespace {
int IdOf(const MidiPort& port) {
    const auto* address = std::get_if<TextAddress>(&port.address);
    // At most nine digits: 999999999 still fits a 32-bit int, so stoi cannot throw. "12" gives 12;
    // an empty text, "-1" or "7a" gives 0.
    if (address == nullptr || address->text.empty() || address->text.size() > 9 ||
        address->text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    return std::stoi(address->text);
}
}  // namespace

// Marks a port as open for one user. The caller must hold m_Mutex, and go on holding it while it
// uses the returned pointer. A port of the other direction or one that is not present counts as
// NoSuchPort, and this is checked before Busy. The gone handler is stored only on success.
CLoopbackBackend::Port* CLoopbackBackend::Claim(int id, bool input, DeviceGoneHandler gone,
                                                MidiOpenFailure& failure) {
    auto it = m_Ports.find(id);
    if (it == m_Ports.end() || it->second.isInput != input || !it->second.present) {
        failure = MidiOpenFailure::NoSuchPort;
        return nullptr;
    }
    Port& port = it->second;
    // One program at a time may hold a device, as with hardware.
    if (port.open) {
        failure = MidiOpenFailure::Busy;
        return nullptr;
    }
    port.open = true;
    // Counts successful openings over the port's life; closing does not lower it.
    ++port.openCount;
    port.gone = std::move(gone);
    failure = MidiOpenFailure::None;
    return &port;
}

MidiOpenResult<IMidiInputConnection> CLoopbackBackend::OpenInput(const MidiPort& chosen,
                                                                 MidiInputSink sink,
                                                                 DeviceGoneHandler gone,
                                                                 StrangerWatch /*strangers*/) {
    WaitWhileHeld();
    // Refused before Claim, so a call without a sink neither occupies the port nor raises its open
    // count.
    if (!sink) {
        return {nullptr, MidiOpenFailure::NoSuchPort};
    }
    const int id = IdOf(chosen);
    std::lock_guard lock(m_Mutex);
    MidiOpenFailure failure = MidiOpenFailure::None;
    Port* port = Claim(id, true, std::move(gone), failure);
    if (port == nullptr) {
        return {nullptr, failure};
    }
    port->sink = std::move(sink);
    // A new assembler for each opening: half a SysEx message left from an earlier connection
    // cannot run into the next one.
    port->assembler = std::make_unique<CSysExAssembler>();
    return {std::make_unique<CInput>(*this, id, port->generation), MidiOpenFailure::None};
}

MidiOpenResult<IMidiOutputConnection> CLoopbackBackend::OpenOutput(const MidiPort& chosen,
                                                                   DeviceGoneHandler gone,
                                                                   StrangerWatch /*strangers*/) {
    WaitWhileHeld();
    const int id = IdOf(chosen);
    std::lock_guard lock(m_Mutex);
    MidiOpenFailure failure = MidiOpenFailure::None;
    Port* port = Claim(id, false, std::move(gone), failure);
    if (port == nullptr) {
        return {nullptr, failure};
    }
    return {std::make_unique<COutput>(*this, id, port->generation), MidiOpenFailure::None};
}

void CLoopbackBackend::Watch(int id, int generation, std::function<void()> stalled) {
    std::lock_guard lock(m_Mutex);
    auto it = m_Ports.find(id);
    // A connection whose port was cut cannot put its handler on a port that has been opened again.
    if (it != m_Ports.end() && it->second.open && it->second.generation == generation) {
        it->second.stalled = std::move(stalled);
    }
}

void CLoopbackBackend::Stall(int outputId) {
    std::function<void()> stalled;
    {
        std::lock_guard lock(m_Mutex);
        if (auto it = m_Ports.find(outputId); it != m_Ports.end() && it->second.open) {
            // Copied under the lock and called after it, so the handler may call back into the
            // backend. It stays registered, and each further Stall calls it again.
            stalled = it->second.stalled;
        }
    }
    if (stalled) {
        stalled();
    }
}

void CLoopbackBackend::Close(int id, int generation) {
    // Destroying a connection comes through here, so it too blocks while the backend is held.
    WaitWhileHeld();
    std::lock_guard lock(m_Mutex);
    auto it = m_Ports.find(id);
    if (it == m_Ports.end() || it->second.generation != generation || !it->second.open) {
        return;  // cut when its device vanished
    }
    Port& port = it->second;
    port.open = false;
    ++port.generation;
    port.sink = nullptr;
    port.gone = nullptr;
    port.stalled = nullptr;
    port.assembler.reset();
}

// Takes all it needs from the port under the lock and then works on copies, so SetDevice or
// SetPresent can run while the device function is busy. The port is checked once, at the start: a
// device that vanishes later does not change the result of this send.
MidiSendResult CLoopbackBackend::Send(int id, int generation, std::span<const std::uint8_t> bytes,
                                      IWaitClock& clock) {
    DeviceFunction device;
    std::chrono::milliseconds wait{0};
    MidiSendResult failed = MidiSendResult::Sent;
    {
        std::lock_guard lock(m_Mutex);
        auto it = m_Ports.find(id);
        if (it == m_Ports.end() || !it->second.open || it->second.generation != generation) {
            return MidiSendResult::Gone;
        }
        failed = it->second.sendResult;
        wait = it->second.sendWait;
        device = it->second.device;
    }
    if (failed != MidiSendResult::Sent) {
        // A scripted failure: the device receives nothing, after the wait, outside the lock.
        if (wait > std::chrono::milliseconds{0}) {
            (void)clock.Wait(wait, [](std::chrono::microseconds time) {
                std::this_thread::sleep_for(time);
                return false;
            });
        }
        return failed;
    }
    // Outside the lock: the device answers by pushing into an input port.
    if (device) {
        device(bytes);
    }
    return MidiSendResult::Sent;
}

// Holds for every later Send until it is set again. The wait counts only with a failing result:
// Sent with 50 ms delivers at once.
void CLoopbackBackend::SetSendResult(int outputId, MidiSendResult result,
                                     std::chrono::milliseconds wait) {
    const std::lock_guard lock(m_Mutex);
    if (const auto it = m_Ports.find(outputId); it != m_Ports.end()) {
        it->second.sendResult = result;
        it->second.sendWait = wait;
    }
}

void CLoopbackBackend::AddOverruns(int inputId, std::uint64_t bytes) {
    const std::lock_guard lock(m_Mutex);
    if (const auto it = m_Ports.find(inputId); it != m_Ports.end()) {
        it->second.overruns += bytes;
    }
}

std::uint64_t CLoopbackBackend::Overruns(int id) const {
    const std::lock_guard lock(m_Mutex);
    const auto it = m_Ports.find(id);
    return it != m_Ports.end() ? it->second.overruns : 0;
}

}  // namespace ferd

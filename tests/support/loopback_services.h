// The in-process backend as the product's services are built: one entry in a backend list of its
// own. What tests hand to ports and sessions, with the backend's controls beside.
#pragma once

#include <memory>

#include "midi/midi_backend.h"
#include "tests/support/loopback/loopback_backend.h"

namespace ferd {

// Test controls go straight to the backend, while the calls of IMidiServices go through m_pList,
// so a test drives the fake device from one side and meets its ports from the other through a
// backend list. Both sides share one backend object, so a port added by AddInput can turn up in
// ListInputs.
class CLoopbackServices : public IMidiServices {
public:
    using DeviceFunction = CLoopbackBackend::DeviceFunction;

    CLoopbackServices() = default;
    // A copy would share the backend through its pointer, and two objects would then control the
    // same ports.
    CLoopbackServices(const CLoopbackServices&) = delete;
    CLoopbackServices& operator=(const CLoopbackServices&) = delete;

    // The backend's controls (see CLoopbackBackend).
    int AddInput(std::string name) { return m_pBackend->AddInput(std::move(name)); }
    int AddOutput(std::string name, DeviceFunction device = {}) {
        return m_pBackend->AddOutput(std::move(name), std::move(device));
    }
    void SetDevice(int outputId, DeviceFunction device) {
        m_pBackend->SetDevice(outputId, std::move(device));
    }
    bool Push(int inputId, std::span<const std::uint8_t> bytes) {
        return m_pBackend->Push(inputId, bytes);
    }
    void SetPresent(int portId, bool present) { m_pBackend->SetPresent(portId, present); }
    void SetSendResult(int outputId, MidiSendResult result,
                       std::chrono::milliseconds wait = std::chrono::milliseconds{0}) {
        m_pBackend->SetSendResult(outputId, result, wait);
    }
    void AddOverruns(int inputId, std::uint64_t bytes) { m_pBackend->AddOverruns(inputId, bytes); }
    // Comes from the backend and not through the list, so a test can name a port to OpenInput or
    // OpenOutput without listing first.
    [[nodiscard]] MidiPort PortOf(int portId) const { return m_pBackend->PortOf(portId); }
    [[nodiscard]] bool IsOpen(int portId) const { return m_pBackend->IsOpen(portId); }
    [[nodiscard]] int OpenCount(int portId) const { return m_pBackend->OpenCount(portId); }
    void SetRealTimeInputs(bool realTime) { m_pBackend->SetRealTimeInputs(realTime); }
    void SetServerName(std::string name) { m_pBackend->SetServerName(std::move(name)); }
    void Stall(int outputId) { m_pBackend->Stall(outputId); }
    void SetServiceEnded(bool ended) { m_pBackend->SetServiceEnded(ended); }
    void SetListingFailure(MidiOpenFailure failure) { m_pBackend->SetListingFailure(failure); }
    // Asked of the list, not of the backend that SetListingFailure writes to, so a test sees the
    // failure as the list passes it on.
    MidiOpenFailure ListingFailure() const override { return m_pList->ListingFailure(); }
    void Hold(bool held) { m_pBackend->Hold(held); }
    [[nodiscard]] int HeldCalls() const { return m_pBackend->HeldCalls(); }

    std::vector<MidiPort> ListInputs() override { return m_pList->ListInputs(); }
    std::vector<MidiPort> ListOutputs() override { return m_pList->ListOutputs(); }
    MidiOpenResult<IMidiInputConnection> OpenInput(const MidiPort& port, MidiInputSink sink,
                                                   DeviceGoneHandler gone,
                                                   StrangerWatch strangers) override {
        return m_pList->OpenInput(port, std::move(sink), std::move(gone), std::move(strangers));
    }
    MidiOpenResult<IMidiOutputConnection> OpenOutput(const MidiPort& port, DeviceGoneHandler gone,
                                                     StrangerWatch strangers) override {
        return m_pList->OpenOutput(port, std::move(gone), std::move(strangers));
    }
    bool InputIsRealTime(const MidiPort& port) override { return m_pList->InputIsRealTime(port); }
    DeviceKey KeyOf(const MidiPort& port) const override { return m_pList->KeyOf(port); }

private:
    // Must stay declared before m_pList, whose initializer reads it: members are built in order of
    // declaration, and the other way round the list would be made from a pointer not yet
    // constructed.
    const std::shared_ptr<CLoopbackBackend> m_pBackend = std::make_shared<CLoopbackBackend>();
    // The loopback is the one backend handed over, so tests do not depend on the MIDI devices of
    // the machine they run on.
    const std::shared_ptr<IMidiServices> m_pList = MakeMidiServices({m_pBackend});
};

}  // namespace ferd

// WinMM's lists and opens as a backend.
#include "midi/winmm/winmm_services.h"

#include "midi/midi_port.h"
#include "midi/winmm/winmm_input.h"
#include "midi/winmm/winmm_output.h"
#include "midi/winmm/winmm_ports.h"

namespace ferd {

namespace {

// Presents WinMM devices as a backend: ports are listed from the service, and a listed port is
// turned back into a device index before its connection is opened. That lookup happens on each
// open, so a port from an outdated list yields NoSuchPort instead of another device. The backend
// holds no connection itself; each one it opens gets its own share of the service.
class CWinMmBackend : public IMidiBackend {
public:
    explicit CWinMmBackend(std::shared_ptr<IWinMm> api) : m_pApi(std::move(api)) {}

    std::string_view Name() const override { return kWinMmBackend; }
    std::vector<MidiPort> List(PortDirection direction) override {
        return ListWinMm(*m_pApi, direction);
    }

    // Nobody else's connections can join a WinMM device: there are no strangers to watch.
    MidiOpenResult<IMidiInputConnection> OpenInput(const MidiPort& port, MidiInputSink sink,
                                                   DeviceGoneHandler gone,
                                                   StrangerWatch /*strangers*/) override {
        const std::optional<unsigned> device = FindWinMmDevice(*m_pApi, port, PortDirection::Input);
        if (!device) {
            return {nullptr, MidiOpenFailure::NoSuchPort};
        }
        // Open can still fail if the device goes or is taken after the lookup; its result is
        // passed on unchanged.
        return CWinMmInput::Open(m_pApi, *device, std::move(sink), std::move(gone));
    }

    MidiOpenResult<IMidiOutputConnection> OpenOutput(const MidiPort& port, DeviceGoneHandler gone,
                                                     StrangerWatch /*strangers*/) override {
        const std::optional<unsigned> device =
            FindWinMmDevice(*m_pApi, port, PortDirection::Output);
        if (!device) {
            return {nullptr, MidiOpenFailure::NoSuchPort};
        }
        // Both time limits are left at their defaults: 5000 ms for a stall, 500 ms between probes.
        return CWinMmOutput::Open(m_pApi, *device, std::move(gone));
    }

    DeviceKey KeyOf(const MidiPort& port) const override { return PortKey(port, "winmm"); }
    bool InputIsRealTime() const override { return false; }

private:
    std::shared_ptr<IWinMm> m_pApi;
};

}  // namespace

std::shared_ptr<IMidiBackend> MakeWinMmBackend(std::shared_ptr<IWinMm> api) {
    if (!api) {
        // The backend uses the service without testing it, so a null one has to be stopped here;
        // callers must expect a null result.
        return nullptr;
    }
    return std::make_shared<CWinMmBackend>(std::move(api));
}

}  // namespace ferd

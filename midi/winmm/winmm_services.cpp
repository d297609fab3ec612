// WinMM's lists and opens behind IMidiServices.
#include "midi/winmm/winmm_services.h"

#include "midi/midi_port.h"
#include "midi/winmm/winmm_input.h"
#include "midi/winmm/winmm_output.h"
#include "midi/winmm/winmm_ports.h"

namespace ferd {

namespace {

class CWinMmServices : public IMidiServices {
public:
    explicit CWinMmServices(std::shared_ptr<IWinMm> api) : m_pApi(std::move(api)) {}

    std::vector<MidiPort> ListInputs() override { return ListWinMm(*m_pApi, PortDirection::Input); }
    std::vector<MidiPort> ListOutputs() override {
        return ListWinMm(*m_pApi, PortDirection::Output);
    }

    // Nobody else's connections can join a WinMM device: there are no strangers to watch.
    MidiOpenResult<IMidiInputConnection> OpenInput(const MidiPort& port, MidiInputSink sink,
                                                   DeviceGoneHandler gone,
                                                   StrangerWatch /*strangers*/) override {
        const std::optional<unsigned> device = FindWinMmDevice(*m_pApi, port, PortDirection::Input);
        if (!device) {
            return {nullptr, MidiOpenFailure::NoSuchPort};
        }
        return CWinMmInput::Open(m_pApi, *device, std::move(sink), std::move(gone));
    }

    MidiOpenResult<IMidiOutputConnection> OpenOutput(const MidiPort& port, DeviceGoneHandler gone,
                                                     StrangerWatch /*strangers*/) override {
        const std::optional<unsigned> device =
            FindWinMmDevice(*m_pApi, port, PortDirection::Output);
        if (!device) {
            return {nullptr, MidiOpenFailure::NoSuchPort};
        }
        return CWinMmOutput::Open(m_pApi, *device, std::move(gone));
    }

private:
    std::shared_ptr<IWinMm> m_pApi;
};

}  // namespace

std::shared_ptr<IMidiServices> CreateWinMmServices(std::shared_ptr<IWinMm> api) {
    if (!api) {
        return nullptr;
    }
    return std::make_shared<CWinMmServices>(std::move(api));
}

}  // namespace ferd

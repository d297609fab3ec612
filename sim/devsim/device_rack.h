// The devices one ferd-devsim plays. Each is answered on a thread of its own, over its own ports
// and inbox, so that one device's flood, held-back replies or stalled sends never delay another's
// answers; what they share is the JACK server alone, whose process callbacks only copy and queue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/devsim/devsim_status.h"
#include "sim/devsim/sim_device.h"

namespace ferd::devsim {

struct RackDevice {
    std::string name;  // as the port lists show it
    std::unique_ptr<ISimDevice> device;
};

enum class RackEnd {
    Ended,        // every device ended by a stop, or with once after its update
    ServiceGone,  // at least one found the JACK server (or its RawMIDI port) gone
    NoThread,     // a device's thread could not be started: every device was stopped
};

class CDeviceRack {
public:
    explicit CDeviceRack(std::vector<RackDevice> devices) : m_Devices(std::move(devices)) {}
    CDeviceRack(const CDeviceRack&) = delete;
    CDeviceRack& operator=(const CDeviceRack&) = delete;

    // Main thread, once. Runs each device on a thread of its own until every one has ended.
    [[nodiscard]] RackEnd Run(bool once);
    // Any thread, also before Run. Makes every device end soon.
    void Stop();

    // After Run. A lone device's summary as it prints it; of several, each line begins with the
    // device's name, and each device ends with its verdict ("NAME: verdict: untouched ...").
    [[nodiscard]] std::string Report() const;
    // After Run: what a device lost (a full inbox, input overruns), one line each, labelled alike.
    [[nodiscard]] std::string Warnings() const;
    [[nodiscard]] std::vector<DeviceEnd> Ends() const;

private:
    [[nodiscard]] std::string Label(const RackDevice& device) const;

    std::vector<RackDevice> m_Devices;
};

}  // namespace ferd::devsim

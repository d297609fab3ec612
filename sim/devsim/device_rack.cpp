// Running the devices side by side, and their reports.
#include "sim/devsim/device_rack.h"

#include <sstream>
#include <system_error>
#include <thread>

namespace ferd::devsim {

RackEnd CDeviceRack::Run(bool once) {
    // One flag each, written by its own thread and read after the join.
    std::vector<char> stayed(m_Devices.size(), 1);
    std::vector<std::thread> threads;
    threads.reserve(m_Devices.size());
    bool started = true;
    for (std::size_t i = 0; i < m_Devices.size() && started; ++i) {
        try {
            threads.emplace_back(
                [this, &stayed, i, once] { stayed[i] = m_Devices[i].device->Run(once) ? 1 : 0; });
        } catch (const std::system_error&) {
            started = false;
            Stop();
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (!started) {
        return RackEnd::NoThread;
    }
    for (const char kept : stayed) {
        if (kept == 0) {
            return RackEnd::ServiceGone;
        }
    }
    return RackEnd::Ended;
}

void CDeviceRack::Stop() {
    for (const RackDevice& device : m_Devices) {
        device.device->Stop();
    }
}

std::string CDeviceRack::Label(const RackDevice& device) const {
    if (m_Devices.size() == 1) {
        return {};
    }
    std::string label = device.name;
    label += ": ";
    return label;
}

std::string CDeviceRack::Report() const {
    std::string report;
    for (const RackDevice& device : m_Devices) {
        const std::string label = Label(device);
        std::istringstream lines(device.device->Summary());
        for (std::string line; std::getline(lines, line);) {
            report += label;
            report += line;
            report += '\n';
        }
        if (!label.empty()) {
            report += label;
            report += "verdict: ";
            report += sim::VerdictText(device.device->Verdict());
            report += '\n';
        }
    }
    return report;
}

std::string CDeviceRack::Warnings() const {
    std::ostringstream text;
    for (const RackDevice& device : m_Devices) {
        const std::string label = Label(device);
        if (const std::uint64_t lost = device.device->LostMessages(); lost != 0) {
            text << "ferd-devsim: " << label << lost
                 << " messages lost: the device's inbox was full\n";
        }
        if (const std::uint64_t overruns = device.device->TransportOverruns(); overruns != 0) {
            text << "ferd-devsim: " << label << "the RawMIDI input overran: " << overruns
                 << " bytes lost\n";
        }
    }
    return text.str();
}

std::vector<DeviceEnd> CDeviceRack::Ends() const {
    std::vector<DeviceEnd> ends;
    for (const RackDevice& device : m_Devices) {
        ends.push_back({.verdict = device.device->Verdict(),
                        .overruns = device.device->TransportOverruns() != 0});
    }
    return ends;
}

}  // namespace ferd::devsim

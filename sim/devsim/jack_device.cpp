// The device's thread: take a message, let the simulator answer, deliver the replies in order.
#include "sim/devsim/jack_device.h"

namespace ferd::devsim {

namespace {
// The host assembles its messages in a 64 KiB buffer: the device takes each one whole.
constexpr std::size_t kLongestMessage = 65536;
// How often the device's thread looks whether the server is still there.
constexpr std::chrono::milliseconds kServerCheck{100};
}  // namespace

std::unique_ptr<CJackDevice> CJackDevice::Open(const std::string& name, sim::SimulatorConfig config,
                                               std::string& error) {
    std::unique_ptr<CJackDevice> device(new CJackDevice(std::move(config)));
    CJackDevice* self = device.get();
    JackClientOptions options{name,
                              true,
                              true,
                              true,
                              [self](std::span<const std::uint8_t> m) { self->Receive(m); },
                              kLongestMessage};
    device->m_pClient = CJackMidiClient::Open(std::move(options));
    if (!device->m_pClient) {
        error = "cannot open the JACK client '" + name +
                "': no JACK server runs, or a client of that name exists";
        return nullptr;
    }
    return device;
}

CJackDevice::CJackDevice(sim::SimulatorConfig config) : m_Simulator(std::move(config)) {}

CJackDevice::~CJackDevice() {
    // The client goes first: no process callback may queue into a dying inbox.
    m_pClient.reset();
}

void CJackDevice::Receive(std::span<const std::uint8_t> message) {
    std::vector<std::uint8_t> copy(message.begin(), message.end());
    {
        std::lock_guard lock(m_Mutex);
        m_Inbox.push_back(std::move(copy));
    }
    m_Wake.notify_one();
}

void CJackDevice::Stop() {
    {
        std::lock_guard lock(m_Mutex);
        m_bStopping = true;
    }
    m_Wake.notify_all();
}

bool CJackDevice::Delay(std::chrono::milliseconds delay) {
    std::unique_lock lock(m_Mutex);
    return !m_Wake.wait_for(lock, delay, [this] { return m_bStopping; });
}

bool CJackDevice::Run(bool once) {
    for (;;) {
        std::vector<std::uint8_t> message;
        {
            std::unique_lock lock(m_Mutex);
            m_Wake.wait_for(lock, kServerCheck, [this] { return m_bStopping || !m_Inbox.empty(); });
            if (m_bStopping) {
                return true;
            }
            if (m_Inbox.empty()) {
                if (!m_pClient->Alive()) {
                    return false;
                }
                continue;
            }
            message = std::move(m_Inbox.front());
            m_Inbox.pop_front();
        }
        for (const sim::SimReply& reply : m_Simulator.Receive(message)) {
            if (reply.delay.count() > 0 && !Delay(reply.delay)) {
                return true;
            }
            if (!m_pClient->Send(reply.bytes)) {
                if (!m_pClient->Alive()) {
                    return false;
                }
            }
        }
        if (once && m_Simulator.Finished()) {
            return true;
        }
    }
}

}  // namespace ferd::devsim

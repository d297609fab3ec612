// IMidiServices over a list of backends: the listing, the route plan's open and the keys.
#include <mutex>

#include "midi/midi_backend.h"
#include "midi/route_plan.h"

namespace ferd {

DeviceKey PortKey(const MidiPort& port, std::string_view lockName) {
    // Known hardware gives the same key whatever lockName is, so ports of two backends that reach
    // one device compare equal.
    if (port.hardware) {
        return {.backend = "alsa", .server = {}, .address = AddressText(*port.hardware)};
    }
    return {.backend = std::string(lockName),
            .server = port.server,
            .address = AddressText(port.address)};
}

namespace {

// A connection that says why its path is not the one chosen.
class CRoutedInput : public IMidiInputConnection {
public:
    CRoutedInput(std::unique_ptr<IMidiInputConnection> inner, std::string route)
        : m_pInner(std::move(inner)), m_Route(std::move(route)) {}
    std::uint64_t OverrunBytes() const override { return m_pInner->OverrunBytes(); }
    std::string Route() const override { return m_Route; }
    bool ServiceEnded() const override { return m_pInner->ServiceEnded(); }

private:
    std::unique_ptr<IMidiInputConnection> m_pInner;
    std::string m_Route;
};

// The stall watch and the clock go to the inner connection like the bytes do, so wrapping changes
// nothing but the route text.
class CRoutedOutput : public IMidiOutputConnection {
public:
    CRoutedOutput(std::unique_ptr<IMidiOutputConnection> inner, std::string route)
        : m_pInner(std::move(inner)), m_Route(std::move(route)) {}
    MidiSendResult Send(std::span<const std::uint8_t> bytes) override {
        return m_pInner->Send(bytes);
    }
    std::string Route() const override { return m_Route; }
    bool ServiceEnded() const override { return m_pInner->ServiceEnded(); }
    void WatchService(std::function<void()> stalled) override {
        m_pInner->WatchService(std::move(stalled));
    }
    std::chrono::milliseconds StalledTime() const override { return m_pInner->StalledTime(); }
    void UseClock(IWaitClock& clock) override { m_pInner->UseClock(clock); }

private:
    std::unique_ptr<IMidiOutputConnection> m_pInner;
    std::string m_Route;
};

class CBackendServices : public IMidiServices {
public:
    explicit CBackendServices(std::vector<std::shared_ptr<IMidiBackend>> backends)
        : m_Backends(std::move(backends)) {}

    std::vector<MidiPort> ListInputs() override { return List(PortDirection::Input); }
    std::vector<MidiPort> ListOutputs() override { return List(PortDirection::Output); }

    MidiOpenResult<IMidiInputConnection> OpenInput(const MidiPort& port, MidiInputSink sink,
                                                   DeviceGoneHandler gone,
                                                   StrangerWatch strangers) override {
        const RoutePlan plan = Plan(port, PortDirection::Input);
        return Follow<CRoutedInput>(plan, [&](IMidiBackend& backend, const MidiPort& step) {
            return backend.OpenInput(step, sink, gone, strangers);
        });
    }

    MidiOpenResult<IMidiOutputConnection> OpenOutput(const MidiPort& port, DeviceGoneHandler gone,
                                                     StrangerWatch strangers) override {
        const RoutePlan plan = Plan(port, PortDirection::Output);
        return Follow<CRoutedOutput>(plan, [&](IMidiBackend& backend, const MidiPort& step) {
            return backend.OpenOutput(step, gone, strangers);
        });
    }

    bool InputIsRealTime(const MidiPort& port) override {
        // Judged by the plan's first port, the one an open tries first; false when no backend has
        // its name.
        const IMidiBackend* backend = Find(Plan(port, PortDirection::Input).first);
        return backend != nullptr && backend->InputIsRealTime();
    }

    MidiOpenFailure ListingFailure() const override {
        // The first backend in list order that has a failure decides; failures of later ones are
        // not reported.
        for (const std::shared_ptr<IMidiBackend>& backend : m_Backends) {
            if (const MidiOpenFailure failure = backend->ListingFailure();
                failure != MidiOpenFailure::None) {
                return failure;
            }
        }
        return MidiOpenFailure::None;
    }

    DeviceKey KeyOf(const MidiPort& port) const override {
        if (const IMidiBackend* backend = Find(port)) {
            return backend->KeyOf(port);
        }
        // With no backend of that name, the key is made from the port's own fields, without regard
        // to hardware.
        return {
            .backend = port.backend, .server = port.server, .address = AddressText(port.address)};
    }

private:
    std::vector<MidiPort> List(PortDirection direction) {
        std::vector<MidiPort> list;
        for (const std::shared_ptr<IMidiBackend>& backend : m_Backends) {
            std::vector<MidiPort> ports = backend->List(direction);
            list.insert(list.end(), std::make_move_iterator(ports.begin()),
                        std::make_move_iterator(ports.end()));
        }
        // Done on the joined list before it is stored, so that the kept copy and the returned list
        // agree.
        LinkBridgedPorts(list);
        // Taken only to store the result: a slow backend listing does not hold up a Plan on
        // another thread.
        const std::lock_guard lock(m_Mutex);
        Listed(direction) = list;
        return list;
    }

    // The plan over the last listing of the direction: the ports that may stand in for a
    // chosen one are looked up there, by the device they reach, never by their place.
    RoutePlan Plan(const MidiPort& port, PortDirection direction) {
        const std::lock_guard lock(m_Mutex);
        return PlanRoute(port, Listed(direction));
    }

    // Opens the plan's first port; when RawMIDI finds it held by another program, the port
    // that stands in. The connection says why its path is not the one chosen.
    template <typename Routed, typename Open>
    auto Follow(const RoutePlan& plan, const Open& open)
        -> decltype(open(std::declval<IMidiBackend&>(), plan.first)) {
        RouteTaken taken{.aroundBridge = plan.aroundBridge};
        IMidiBackend* backend = Find(plan.first);
        if (backend == nullptr) {
            return {nullptr, MidiOpenFailure::NoSuchPort};
        }
        auto opened = open(*backend, plan.first);
        if (!opened.connection && opened.failure == MidiOpenFailure::Busy && plan.whenHeld) {
            taken.sequencerBecauseHeld = true;
            if (IMidiBackend* standIn = Find(*plan.whenHeld)) {
                opened = open(*standIn, *plan.whenHeld);
            }
            // When that way failed too, the device is still the busy one: what the user must
            // see is that another program holds it.
            if (!opened.connection) {
                opened.failure = MidiOpenFailure::Busy;
            }
        }
        if (opened.connection) {
            // The inner connection's own route is read here, before the connection is moved into
            // the wrapper. An empty text means there is nothing to explain, and the connection is
            // returned unwrapped.
            std::string route = RouteText(taken, opened.connection->Route());
            if (!route.empty()) {
                opened.connection =
                    std::make_unique<Routed>(std::move(opened.connection), std::move(route));
            }
        }
        return opened;
    }

    // The pointer stays owned by m_Backends and is good as long as this object lives. If two
    // backends share a name, the first one is found.
    [[nodiscard]] IMidiBackend* Find(const MidiPort& port) const {
        for (const std::shared_ptr<IMidiBackend>& backend : m_Backends) {
            if (backend->Name() == port.backend) {
                return backend.get();
            }
        }
        return nullptr;
    }

    // Hands out a reference to guarded state: the caller must hold m_Mutex for as long as it uses
    // it.
    std::vector<MidiPort>& Listed(PortDirection direction) {
        return direction == PortDirection::Input ? m_ListedInputs : m_ListedOutputs;
    }

    // Never changed after construction, so Find reads it without the lock.
    const std::vector<std::shared_ptr<IMidiBackend>> m_Backends;
    std::mutex m_Mutex;  // guards the last listings
    std::vector<MidiPort> m_ListedInputs;
    std::vector<MidiPort> m_ListedOutputs;
};

}  // namespace

std::shared_ptr<IMidiServices> MakeMidiServices(
    std::vector<std::shared_ptr<IMidiBackend>> backends) {
    return std::make_shared<CBackendServices>(std::move(backends));
}

}  // namespace ferd

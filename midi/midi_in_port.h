// CMidiInPort: one MIDI input device, opened by its index in the input list. Every System
// Exclusive message it receives (or each piece of at most 8192 bytes of a longer one) is queued;
// short messages never are.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "midi/midi_services.h"
#include "midi/port_list.h"
#include "platform/wake_fd.h"

namespace ferd {

class CMidiInPort {
public:
    // Over the system's MIDI services (RawMIDI and JACK).
    CMidiInPort();
    // Over injected services (tests, the in-process loopback).
    explicit CMidiInPort(std::shared_ptr<IMidiServices> services);
    // Closes the device and frees what is still queued.
    ~CMidiInPort();
    CMidiInPort(const CMidiInPort&) = delete;
    CMidiInPort& operator=(const CMidiInPort&) = delete;

    // Window thread. While open: true at once, whatever the index. The index counts in the list
    // of the last GetDeviceCount (a fresh list when there is none).
    bool Open(int index);
    // Window thread. True when a device was open. Queued messages stay.
    bool Close();
    [[nodiscard]] bool IsOpen() const;

    // Dispatch thread (the one consumer). The oldest message; its bytes stay valid until it is
    // popped, while the input thread goes on appending.
    [[nodiscard]] std::optional<std::span<const std::uint8_t>> GetFrontMessage();
    // Dispatch thread. Removes the oldest message; nothing when none is queued.
    void PopFrontMessage();
    // Raised by the input thread after each message it queues, so that the consumer can sleep
    // until something arrives. The consumer clears it before it drains the queue.
    [[nodiscard]] CWakeFd& Arrivals() { return m_Arrivals; }

    // Window thread. Lists the devices afresh.
    [[nodiscard]] int GetDeviceCount() const;
    // Window thread. Unique within the list (" (2)" suffixes); empty for an index outside it.
    [[nodiscard]] std::string GetDeviceName(int index) const;

private:
    // Input thread. Copies the bytes and appends them to the queue.
    void Append(std::span<const std::uint8_t> message);

    std::shared_ptr<IMidiServices> m_pServices;
    mutable CPortList m_List;

    // The queue's lock: guards m_Queue only. The front entry's bytes are read without it, since
    // only the consumer removes entries and a deque's appends leave the others in place.
    std::mutex m_QueueLock;
    std::deque<std::vector<std::uint8_t>> m_Queue;
    CWakeFd m_Arrivals;

    mutable std::mutex m_StateMutex;  // guards m_pConnection and m_nDevice
    std::unique_ptr<IMidiInputConnection> m_pConnection;
    int m_nDevice = 0;
};

}  // namespace ferd

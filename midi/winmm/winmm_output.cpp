// Long messages out through WinMM: copy, prepare, send, wait for the driver to hand the buffer
// back, unprepare.
#include "midi/winmm/winmm_output.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "midi/winmm/winmm_ports.h"

namespace ferd {

// Each message goes out as a copy in a prepared buffer, and the sender blocks until the driver
// hands that buffer back. The driver's thread and the sender meet in the shared Signal: OnEvent
// records a returned header or a closed device there, and WaitBack sleeps on it, looking at the
// device list between sleeps. A message that stays out too long is reset; one that even the reset
// leaves behind bars further sends. The limit rounds line time up: 5 bytes take 1600 us, so 1 + 1
// = 2 ms go on top of the stall limit.
std::chrono::milliseconds WinMmSendLimit(std::size_t bytes, std::chrono::milliseconds stallLimit) {
    constexpr std::size_t kMicrosecondsPerByte = 320;  // 10 bits at 31250 baud
    return stallLimit + std::chrono::milliseconds(bytes * kMicrosecondsPerByte / 1000 + 1);
}

MidiOpenResult<IMidiOutputConnection> CWinMmOutput::Open(std::shared_ptr<IWinMm> api,
                                                         unsigned device, DeviceGoneHandler gone,
                                                         std::chrono::milliseconds stallLimit,
                                                         std::chrono::milliseconds probeInterval) {
    auto signal = std::make_shared<Signal>();
    std::unique_ptr<CWinMmOutput> output(
        new CWinMmOutput(api, signal, std::move(gone), stallLimit, probeInterval));
    // StillListed compares against this name later. A failed read leaves it empty, which turns
    // that check off rather than failing the open.
    if (api->OutputName(device, output->m_DeviceName) != kWinMmOk) {
        output->m_DeviceName.clear();
    }
    // The callback captures its own share of the Signal, not the connection, so a late event still
    // finds its mutex after the connection is destroyed.
    const WinMmResult result = api->OpenOutput(
        device,
        [signal](WinMmEvent event, WinMmHeader* header) { OnEvent(*signal, event, header); },
        output->m_hDevice);
    if (result != kWinMmOk) {
        // The destructor runs on this return; None keeps it from resetting and closing a device
        // that was never opened.
        output->m_hDevice = WinMmOutHandle::None;
        return {nullptr, WinMmOpenFailure(result)};
    }
    return {std::move(output), MidiOpenFailure::None};
}

CWinMmOutput::CWinMmOutput(std::shared_ptr<IWinMm> api, std::shared_ptr<Signal> signal,
                           DeviceGoneHandler gone, std::chrono::milliseconds stallLimit,
                           std::chrono::milliseconds probeInterval)
    : m_pApi(std::move(api)),
      m_pSignal(std::move(signal)),
      m_Gone(std::move(gone)),
      m_StallLimit(stallLimit),
      m_ProbeInterval(probeInterval) {}

CWinMmOutput::~CWinMmOutput() {
    if (m_hDevice == WinMmOutHandle::None) {
        return;
    }
    [[maybe_unused]] const WinMmResult reset = m_pApi->ResetOutput(m_hDevice);
    // Reset comes before this, since a header still queued cannot be unprepared, and close comes
    // after, since unpreparing needs the open handle.
    if (m_bHeld) {
        // The reset may have handed it back at last; only then may its buffer go.
        if (m_pApi->UnprepareOutput(m_hDevice, *m_pHeader) == kWinMmOk) {
            m_bHeld = false;
        }
    }
    const WinMmResult closed = m_pApi->CloseOutput(m_hDevice);
    if (m_bHeld || closed != kWinMmOk) {
        // The driver still holds our buffer: it goes with the state its callback keeps, rather
        // than be read or written after it was freed.
        std::lock_guard lock(m_pSignal->mutex);
        m_pSignal->keptBuffer = std::move(m_pBuffer);
        m_pSignal->keptHeader = std::move(m_pHeader);
    }
}

void CWinMmOutput::OnEvent(Signal& signal, WinMmEvent event, WinMmHeader* header) {
    // Other events, such as LongData, say nothing about a sent message and must not wake the
    // sender.
    if (event != WinMmEvent::Done && event != WinMmEvent::Closed) {
        return;
    }
    {
        std::lock_guard lock(signal.mutex);
        if (event == WinMmEvent::Done) {
            signal.done = header;
        } else {
            signal.closed = true;
        }
    }
    signal.changed.notify_all();
}

bool CWinMmOutput::WaitBack(std::chrono::milliseconds limit, bool orGone) {
    const std::chrono::milliseconds deadline = m_pClock->Now() + limit;
    // Tests recorded state, not the wake-up itself, so an event that arrives while the lock is
    // released below is still seen on the next pass.
    const auto back = [this, orGone] {
        return m_pSignal->done == m_pHeader.get() || (orGone && m_pSignal->closed);
    };
    std::unique_lock lock(m_pSignal->mutex);
    for (;;) {
        const std::chrono::milliseconds now = m_pClock->Now();
        if (now >= deadline) {
            return back();
        }
        // Sleeps at most one probe interval at a time. With a limit of 5321 ms and a 500 ms
        // interval that is ten full slices and a last one of 321 ms.
        const std::chrono::milliseconds slice = std::min(deadline - now, m_ProbeInterval);
        if (m_pClock->Wait(slice, [&](std::chrono::microseconds time) {
                return m_pSignal->changed.wait_for(lock, time, back);
            })) {
            return true;
        }
        if (orGone) {
            // The list is read without the lock: those calls go into the service, and OnEvent
            // needs the mutex to record a header meanwhile.
            lock.unlock();
            const bool listed = StillListed();
            lock.lock();
            if (!listed) {
                m_pSignal->closed = true;  // unplugged without a word from its driver
                return true;
            }
        }
    }
}

bool CWinMmOutput::StillListed() {
    if (m_DeviceName.empty()) {
        return true;
    }
    const unsigned count = m_pApi->OutputCount();
    for (unsigned device = 0; device < count; ++device) {
        std::u16string name;
        // The name is compared, not the index, because indices shift when another device leaves
        // the list. An entry whose name can't be read counts as no match.
        if (m_pApi->OutputName(device, name) == kWinMmOk && name == m_DeviceName) {
            return true;
        }
    }
    return false;
}

void CWinMmOutput::Gone() {
    if (m_bGone) {
        return;
    }
    // Set before the handler is called, so the handler runs at most once and later sends return
    // Gone at the top.
    m_bGone = true;
    if (m_Gone) {
        m_Gone();
    }
}

MidiSendResult CWinMmOutput::Send(std::span<const std::uint8_t> bytes) {
    if (m_bGone) {
        return MidiSendResult::Gone;
    }
    // A buffer the driver still holds cannot be used again: the device takes nothing more.
    if (m_bHeld || m_hDevice == WinMmOutHandle::None) {
        return MidiSendResult::Refused;
    }
    if (bytes.empty()) {
        return MidiSendResult::Sent;
    }
    // The header's size field has 32 bits; a longer message would be cut silently by the cast
    // below.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        return MidiSendResult::Refused;
    }
    // The buffer only grows. After a 4096-byte message, a 10-byte one reuses the same memory, and
    // the header's size says how much of it counts.
    if (m_nBufferSize < bytes.size()) {
        m_pBuffer = std::make_unique<std::uint8_t[]>(bytes.size());
        m_nBufferSize = bytes.size();
    }
    std::memcpy(m_pBuffer.get(), bytes.data(), bytes.size());
    *m_pHeader =
        WinMmHeader{.data = m_pBuffer.get(), .size = static_cast<std::uint32_t>(bytes.size())};
    {
        std::lock_guard lock(m_pSignal->mutex);
        // Every send uses the same header address, so a value left from the last message would end
        // this wait at once.
        m_pSignal->done = nullptr;
        if (m_pSignal->closed) {
            Gone();
            return MidiSendResult::Gone;
        }
    }
    const WinMmResult prepared = m_pApi->PrepareOutput(m_hDevice, *m_pHeader);
    if (prepared != kWinMmOk) {
        if (IsWinMmRemoval(prepared)) {
            Gone();
            return MidiSendResult::Gone;
        }
        return MidiSendResult::Refused;
    }
    const WinMmResult sent = m_pApi->SendLong(m_hDevice, *m_pHeader);
    if (sent != kWinMmOk) {
        // Nothing went out, but the header is already prepared; it must be unprepared before the
        // next send may overwrite it.
        if (m_pApi->UnprepareOutput(m_hDevice, *m_pHeader) != kWinMmOk) {
            m_bHeld = true;
        }
        if (IsWinMmRemoval(sent)) {
            Gone();
            return MidiSendResult::Gone;
        }
        return MidiSendResult::Refused;
    }
    // The result is dropped because true can mean either returned or closed; both are read again
    // under the lock below.
    static_cast<void>(WaitBack(WinMmSendLimit(bytes.size(), m_StallLimit), true));
    bool done = false;
    bool closed = false;
    {
        std::lock_guard lock(m_pSignal->mutex);
        done = m_pSignal->done == m_pHeader.get() && (m_pHeader->flags & kWinMmHeaderDone);
        closed = m_pSignal->closed;
    }
    if (!done) {
        // Stalled, or the device went while the message was out: the reset takes it back.
        [[maybe_unused]] const WinMmResult reset = m_pApi->ResetOutput(m_hDevice);
        // Passing false matters here: with the device already marked closed, the wait would
        // otherwise end before the reset had returned the buffer.
        static_cast<void>(WaitBack(kWinMmResetLimit, false));
    }
    if (m_pApi->UnprepareOutput(m_hDevice, *m_pHeader) != kWinMmOk) {
        // Still the driver's: no further send may reuse the buffer.
        m_bHeld = true;
    }
    // Closed outranks done, so a message that came back from a closing device is reported as Gone.
    if (closed) {
        Gone();
        return MidiSendResult::Gone;
    }
    // done was read before the reset, so a buffer that only the reset brought back still counts as
    // Stalled.
    return done ? MidiSendResult::Sent : MidiSendResult::Stalled;
}

}  // namespace ferd

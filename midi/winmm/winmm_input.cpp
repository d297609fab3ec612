// WinMM input: the buffers lent to the driver, the input thread that takes them back, and the
// orderly return of all of them on close.
#include "midi/winmm/winmm_input.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "midi/winmm/winmm_ports.h"

namespace ferd {

MidiOpenResult<IMidiInputConnection> CWinMmInput::Open(std::shared_ptr<IWinMm> api, unsigned device,
                                                       MidiInputSink sink, DeviceGoneHandler gone,
                                                       std::chrono::milliseconds probeInterval) {
    if (!api || !sink) {
        return {nullptr, MidiOpenFailure::DeviceError};
    }
    auto queue = std::make_shared<Queue>();
    std::unique_ptr<CWinMmInput> input(
        new CWinMmInput(api, queue, std::move(sink), std::move(gone), probeInterval));
    const WinMmResult opened = api->OpenInput(
        device, [queue](WinMmEvent event, WinMmHeader* header) { OnEvent(*queue, event, header); },
        input->m_hDevice);
    if (opened != kWinMmOk) {
        input->m_hDevice = WinMmInHandle::None;
        return {nullptr, WinMmOpenFailure(opened)};
    }
    // From here on the destructor undoes whatever part of the opening was done.
    if (const WinMmResult lent = input->LendBuffers(); lent != kWinMmOk) {
        return {nullptr, WinMmOpenFailure(lent)};
    }
    try {
        input->m_Thread = std::thread(&CWinMmInput::Run, input.get());
    } catch (const std::system_error&) {
        return {nullptr, MidiOpenFailure::DeviceError};
    }
    if (const WinMmResult started = api->StartInput(input->m_hDevice); started != kWinMmOk) {
        return {nullptr, WinMmOpenFailure(started)};
    }
    return {std::move(input), MidiOpenFailure::None};
}

CWinMmInput::CWinMmInput(std::shared_ptr<IWinMm> api, std::shared_ptr<Queue> queue,
                         MidiInputSink sink, DeviceGoneHandler gone,
                         std::chrono::milliseconds probeInterval)
    : m_pApi(std::move(api)),
      m_pQueue(std::move(queue)),
      m_Sink(std::move(sink)),
      m_Gone(std::move(gone)),
      m_ProbeInterval(probeInterval) {}

WinMmResult CWinMmInput::LendBuffers() {
    for (std::size_t i = 0; i < kWinMmInBuffers; ++i) {
        auto buffer = std::make_unique<Buffer>();
        buffer->data = std::make_unique<std::uint8_t[]>(kWinMmInBufferBytes);
        buffer->header = {.data = buffer->data.get(), .size = kWinMmInBufferBytes};
        Buffer& added = *m_Buffers.emplace_back(std::move(buffer));
        if (const WinMmResult prepared = m_pApi->PrepareInput(m_hDevice, added.header);
            prepared != kWinMmOk) {
            return prepared;
        }
        added.prepared = true;
        {
            std::lock_guard lock(m_pQueue->mutex);
            ++m_pQueue->withDriver;
        }
        if (const WinMmResult queued = m_pApi->AddBuffer(m_hDevice, added.header);
            queued != kWinMmOk) {
            std::lock_guard lock(m_pQueue->mutex);
            --m_pQueue->withDriver;
            return queued;
        }
    }
    return kWinMmOk;
}

CWinMmInput::~CWinMmInput() {
    if (m_hDevice == WinMmInHandle::None) {
        return;
    }
    {
        std::lock_guard lock(m_pQueue->mutex);
        m_pQueue->stopping = true;
        m_pQueue->closing = true;
    }
    m_pQueue->changed.notify_all();
    if (m_Thread.joinable()) {
        m_Thread.join();
    }
    // The reset hands every buffer back marked done; the bytes in them are no longer wanted.
    [[maybe_unused]] const WinMmResult stopped = m_pApi->StopInput(m_hDevice);
    [[maybe_unused]] const WinMmResult reset = m_pApi->ResetInput(m_hDevice);
    bool released = AllBack();
    for (const auto& buffer : m_Buffers) {
        if (buffer->prepared && m_pApi->UnprepareInput(m_hDevice, buffer->header) == kWinMmOk) {
            buffer->prepared = false;
        }
        released = released && !buffer->prepared;
    }
    const WinMmResult closed = m_pApi->CloseInput(m_hDevice);
    if (!released || closed != kWinMmOk) {
        // The driver may still write into them: they go with the state its callback keeps.
        std::lock_guard lock(m_pQueue->mutex);
        m_pQueue->kept = std::move(m_Buffers);
    }
}

bool CWinMmInput::AllBack() {
    std::unique_lock lock(m_pQueue->mutex);
    return m_pQueue->changed.wait_for(lock, kWinMmResetLimit,
                                      [this] { return m_pQueue->withDriver == 0; });
}

void CWinMmInput::OnEvent(Queue& queue, WinMmEvent event, WinMmHeader* header) {
    {
        std::lock_guard lock(queue.mutex);
        switch (event) {
            case WinMmEvent::LongData:
            case WinMmEvent::LongError:
                if (!header) {
                    return;
                }
                if (queue.withDriver > 0) {
                    --queue.withDriver;
                }
                queue.handed.push_back({event, header});
                break;
            case WinMmEvent::Closed:
                if (queue.closing) {
                    return;
                }
                queue.closedByDriver = true;
                break;
            case WinMmEvent::Opened:
            case WinMmEvent::Done:
            case WinMmEvent::Other:
                return;
        }
    }
    queue.changed.notify_all();
}

void CWinMmInput::Gone() {
    if (m_bGone) {
        return;
    }
    m_bGone = true;
    if (m_Gone) {
        m_Gone();
    }
}

bool CWinMmInput::GiveBack(WinMmHeader& header) {
    if (m_bGone) {
        return false;
    }
    {
        std::lock_guard lock(m_pQueue->mutex);
        ++m_pQueue->withDriver;
    }
    if (m_pApi->AddBuffer(m_hDevice, header) == kWinMmOk) {
        return true;
    }
    {
        std::lock_guard lock(m_pQueue->mutex);
        --m_pQueue->withDriver;
    }
    // A driver that takes no buffer back receives nothing more: to us the device is gone.
    Gone();
    return false;
}

void CWinMmInput::Run() {
    std::vector<std::uint8_t> bytes(kWinMmInBufferBytes);
    for (;;) {
        Handed handed;
        bool closed = false;
        bool quiet = false;
        {
            std::unique_lock lock(m_pQueue->mutex);
            quiet = !m_pQueue->changed.wait_for(lock, m_ProbeInterval, [this] {
                return m_pQueue->stopping || !m_pQueue->handed.empty() ||
                       (m_pQueue->closedByDriver && !m_bGone);
            });
            if (m_pQueue->stopping) {
                return;
            }
            // What came before the device went is still handed on.
            if (!m_pQueue->handed.empty()) {
                handed = m_pQueue->handed.front();
                m_pQueue->handed.pop_front();
            } else if (!quiet) {
                closed = true;
            }
        }
        if (quiet) {
            // Nothing came for a while: is the device still there?
            if (m_bGone || !IsWinMmRemoval(m_pApi->StartInput(m_hDevice))) {
                continue;
            }
            closed = true;
        }
        if (closed) {
            m_Assembler.Reset();  // a message cut off there is incomplete
            Gone();
            continue;
        }
        WinMmHeader& header = *handed.header;
        // The driver's count is not trusted beyond the buffer it was given.
        const std::size_t count =
            std::min<std::size_t>({header.recorded, header.size, kWinMmInBufferBytes});
        if (handed.event == WinMmEvent::LongError) {
            // Counted before the buffer goes back, so that whoever sees it back sees the count.
            m_nLostMessages.fetch_add(1);
            m_nLostBytes.fetch_add(std::max<std::size_t>(count, 1));
            m_Assembler.Reset();
            static_cast<void>(GiveBack(header));
            continue;
        }
        std::memcpy(bytes.data(), header.data, count);
        static_cast<void>(GiveBack(header));
        m_Assembler.Feed(std::span(bytes).first(count), m_Sink);
    }
}

}  // namespace ferd

// The fake WinMM service's devices.
#include "tests/midi/winmm/fake_winmm.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace ferd::test {

namespace {
// Simulates one open device per direction by keeping the caller's header pointers: a single slot
// for output, a queue for input. Open stores the callback, prepare registers a header, and sending
// or lending checks that registration before taking the header. A finished header goes back
// through the callback. Tests steer this from another thread through the hold, complete, deliver
// and remove calls, and read the outcome from the counters. One mutex guards the state, and state
// changes happen under it before the callback runs without it.
constexpr auto kWaitLimit = std::chrono::seconds(10);  // only a hung backend reaches it
// Answer of SendLong and AddBuffer for a header that is not in m_Prepared at that moment.
constexpr WinMmResult kUnprepared = 64;
// Each direction has one fixed handle, so a handle used for the wrong direction is refused. A
// reopened device gets the same value again, which is why the handle checks also look at the open
// flag.
constexpr std::uintptr_t kInHandle = 0x1100;
constexpr std::uintptr_t kOutHandle = 0x2200;
}  // namespace

void CFakeWinMm::SetInputs(std::vector<std::optional<std::u16string>> names) {
    std::lock_guard lock(m_Mutex);
    m_Inputs = std::move(names);
}

void CFakeWinMm::SetOutputs(std::vector<std::optional<std::u16string>> names) {
    std::lock_guard lock(m_Mutex);
    m_Outputs = std::move(names);
}

// The result applies to both directions and stays in force until it is set back to kWinMmOk.
void CFakeWinMm::FailOpens(WinMmResult result) {
    std::lock_guard lock(m_Mutex);
    m_OpenResult = result;
}

void CFakeWinMm::FailAddBuffer(WinMmResult result) {
    std::lock_guard lock(m_Mutex);
    m_AddResult = result;
}

void CFakeWinMm::HoldMessages(bool hold) {
    std::lock_guard lock(m_Mutex);
    m_bHold = hold;
}

void CFakeWinMm::ResetKeepsHeld(bool keep) {
    std::lock_guard lock(m_Mutex);
    m_bResetKeepsHeld = keep;
}

bool CFakeWinMm::WaitHeld() {
    std::unique_lock lock(m_Mutex);
    // The predicate is tested under the lock before any waiting, so a message held before this
    // call is seen at once and no wake-up is missed.
    return m_Changed.wait_for(lock, kWaitLimit, [this] { return m_pHeld != nullptr; });
}

void CFakeWinMm::Tell(const WinMmCallback& callback, WinMmEvent event, WinMmHeader* header) {
    if (callback) {
        callback(event, header);
    }
}

void CFakeWinMm::CompleteHeld() {
    WinMmHeader* header = nullptr;
    WinMmCallback callback;
    {
        std::lock_guard lock(m_Mutex);
        // Emptying the slot under the lock makes the hand-back happen once: a second call, or a
        // reset racing with this one, finds null and returns without a callback.
        std::swap(header, m_pHeld);
        callback = m_OutCallback;
        if (!header) {
            return;
        }
        header->flags = (header->flags & ~kWinMmHeaderQueued) | kWinMmHeaderDone;
    }
    // The mutex is not recursive and is free by now, so the callback may call back into the fake
    // without deadlocking.
    Tell(callback, WinMmEvent::Done, header);
}

void CFakeWinMm::RemoveOutput(bool announce) {
    WinMmCallback callback;
    {
        std::lock_guard lock(m_Mutex);
        // Only preparing and sending look at this flag. Reset, unprepare and close still work, so
        // a held message can be taken back and released after the removal.
        m_bOutputRemoved = true;
        callback = m_OutCallback;
        if (m_nOutDevice < m_Outputs.size()) {
            // Later devices move down one index: with two outputs and device 0 open, the former
            // device 1 is device 0 afterwards.
            m_Outputs.erase(m_Outputs.begin() + static_cast<std::ptrdiff_t>(m_nOutDevice));
        }
    }
    if (announce) {
        // The stored callback is kept, so a later CloseOutput reports Closed a second time.
        Tell(callback, WinMmEvent::Closed, nullptr);
    }
}

void CFakeWinMm::RemoveInput(bool announce) {
    WinMmCallback callback;
    {
        std::lock_guard lock(m_Mutex);
        // Buffers already lent stay in the queue and the input stays started, so Deliver still
        // succeeds after a removal until those buffers run out or the input is stopped or reset.
        m_bInputRemoved = true;
        callback = m_InCallback;
        if (m_nInDevice < m_Inputs.size()) {
            m_Inputs.erase(m_Inputs.begin() + static_cast<std::ptrdiff_t>(m_nInDevice));
        }
    }
    if (announce) {
        Tell(callback, WinMmEvent::Closed, nullptr);
    }
}

bool CFakeWinMm::Deliver(std::span<const std::uint8_t> bytes, WinMmEvent event,
                         std::optional<std::uint32_t> claimed) {
    WinMmHeader* header = nullptr;
    WinMmCallback callback;
    {
        std::lock_guard lock(m_Mutex);
        // Needs both a lent buffer and a started input; otherwise nothing changes and no callback
        // runs.
        if (m_Lent.empty() || !m_Counts.inputStarted) {
            return false;
        }
        header = m_Lent.front();
        m_Lent.pop_front();
        m_Counts.lent = m_Lent.size();
        callback = m_InCallback;
        const std::size_t count = std::min<std::size_t>(bytes.size(), header->size);
        // An empty span may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (count > 0) {
            std::memcpy(header->data, bytes.data(), count);
        }
        // The claim changes only the reported length, never the copy: 3 bytes with a claim of 100
        // write 3 bytes and report 100. Without a claim, 10 bytes into a buffer of 8 copy and
        // report 8.
        header->recorded = claimed.value_or(static_cast<std::uint32_t>(count));
        header->flags = (header->flags & ~kWinMmHeaderQueued) | kWinMmHeaderDone;
    }
    Tell(callback, event, header);
    return true;
}

bool CFakeWinMm::WaitLent(std::size_t count) {
    std::unique_lock lock(m_Mutex);
    // The match is exact. Deliver removes its buffer before it returns, so waiting for the full
    // count afterwards proves that a buffer was lent again.
    return m_Changed.wait_for(lock, kWaitLimit, [this, count] { return m_Lent.size() == count; });
}

bool CFakeWinMm::WaitStarts(std::size_t count) {
    std::unique_lock lock(m_Mutex);
    // At least this many, because the counter only grows and repeated starts may pass the wanted
    // number before the waiter wakes.
    return m_Changed.wait_for(lock, kWaitLimit, [this, count] { return m_Counts.starts >= count; });
}

CFakeWinMm::Counts CFakeWinMm::Snapshot() {
    std::lock_guard lock(m_Mutex);
    Counts counts = m_Counts;
    // Taken from the containers themselves, since m_Counts.prepared is not kept up to date and
    // AddBuffer does not update m_Counts.lent.
    counts.lent = m_Lent.size();
    counts.prepared = m_Prepared.size();
    return counts;
}

unsigned CFakeWinMm::InputCount() {
    std::lock_guard lock(m_Mutex);
    return static_cast<unsigned>(m_Inputs.size());
}

unsigned CFakeWinMm::OutputCount() {
    std::lock_guard lock(m_Mutex);
    return static_cast<unsigned>(m_Outputs.size());
}

WinMmResult CFakeWinMm::InputName(unsigned device, std::u16string& name) {
    std::lock_guard lock(m_Mutex);
    if (device >= m_Inputs.size()) {
        return kWinMmBadDeviceId;
    }
    // An entry without a name still occupies its index, so it counts as a device and only the name
    // query fails. The caller's string is left untouched on both failures.
    if (!m_Inputs[device]) {
        return kWinMmNoDriver;
    }
    name = *m_Inputs[device];
    return kWinMmOk;
}

WinMmResult CFakeWinMm::OutputName(unsigned device, std::u16string& name) {
    std::lock_guard lock(m_Mutex);
    if (device >= m_Outputs.size()) {
        return kWinMmBadDeviceId;
    }
    if (!m_Outputs[device]) {
        return kWinMmNoDriver;
    }
    name = *m_Outputs[device];
    return kWinMmOk;
}

// Takes no lock: the caller must hold m_Mutex. Null data, a zero size or a header that is already
// prepared is refused before the header is changed.
WinMmResult CFakeWinMm::Prepare(WinMmHeader& header) {
    if (!header.data || header.size == 0 || m_Prepared.contains(&header)) {
        return 11;  // an invalid parameter
    }
    m_Prepared.insert(&header);
    header.flags = kWinMmHeaderPrepared;
    header.system = this;
    return kWinMmOk;
}

// Expects m_Mutex to be held. A queued header is refused unchanged; one that was never prepared
// succeeds but is not counted, so the counter matches real releases.
WinMmResult CFakeWinMm::Unprepare(WinMmHeader& header, bool queued) {
    if (queued) {
        return kWinMmStillPlaying;
    }
    if (m_Prepared.erase(&header) == 1) {
        ++m_Counts.unprepared;
    }
    header.flags &= ~kWinMmHeaderPrepared;
    header.system = nullptr;
    return kWinMmOk;
}

WinMmResult CFakeWinMm::OpenOutput(unsigned device, WinMmCallback callback,
                                   WinMmOutHandle& handle) {
    {
        std::lock_guard lock(m_Mutex);
        // Counted before any check, so refused opens show up as well.
        ++m_Counts.opensTried;
        if (m_OpenResult != kWinMmOk) {
            return m_OpenResult;
        }
        if (device >= m_Outputs.size()) {
            return kWinMmBadDeviceId;
        }
        if (m_Counts.outputOpen) {
            return kWinMmAllocated;
        }
        m_Counts.outputOpen = true;
        m_nOutDevice = device;
        m_OutCallback = callback;
        handle = static_cast<WinMmOutHandle>(kOutHandle);
    }
    // Opened arrives before this call returns, but after the handle has been written.
    Tell(callback, WinMmEvent::Opened, nullptr);
    return kWinMmOk;
}

WinMmResult CFakeWinMm::PrepareOutput(WinMmOutHandle handle, WinMmHeader& header) {
    std::lock_guard lock(m_Mutex);
    if (static_cast<std::uintptr_t>(handle) != kOutHandle || !m_Counts.outputOpen) {
        return kWinMmInvalidHandle;
    }
    if (m_bOutputRemoved) {
        return kWinMmNoDevice;
    }
    return Prepare(header);
}

WinMmResult CFakeWinMm::SendLong(WinMmOutHandle handle, WinMmHeader& header) {
    WinMmCallback callback;
    {
        std::lock_guard lock(m_Mutex);
        if (static_cast<std::uintptr_t>(handle) != kOutHandle || !m_Counts.outputOpen) {
            return kWinMmInvalidHandle;
        }
        if (m_bOutputRemoved) {
            return kWinMmNoDevice;
        }
        if (!m_Prepared.contains(&header)) {
            return kUnprepared;
        }
        if (m_pHeld) {
            return kWinMmStillPlaying;  // this fake plays one message at a time
        }
        // The bytes are copied at acceptance, so a message that is held and never completed still
        // appears in sent, while a refused one does not.
        m_Counts.sent.emplace_back(header.data, header.data + header.size);
        if (m_bHold) {
            header.flags |= kWinMmHeaderQueued;
            // Only the address is kept, so the header must stay alive until it is handed back.
            m_pHeld = &header;
            m_Changed.notify_all();
            return kWinMmOk;
        }
        header.flags |= kWinMmHeaderDone;
        callback = m_OutCallback;
    }
    // Without holding, Done reaches the callback before SendLong returns, so the sender must be
    // ready for it before it calls.
    Tell(callback, WinMmEvent::Done, &header);
    return kWinMmOk;
}

WinMmResult CFakeWinMm::UnprepareOutput(WinMmOutHandle handle, WinMmHeader& header) {
    std::lock_guard lock(m_Mutex);
    if (static_cast<std::uintptr_t>(handle) != kOutHandle || !m_Counts.outputOpen) {
        return kWinMmInvalidHandle;
    }
    return Unprepare(header, m_pHeld == &header);
}

WinMmResult CFakeWinMm::ResetOutput(WinMmOutHandle handle) {
    {
        std::lock_guard lock(m_Mutex);
        if (static_cast<std::uintptr_t>(handle) != kOutHandle || !m_Counts.outputOpen) {
            return kWinMmInvalidHandle;
        }
        ++m_Counts.resets;
        if (m_bResetKeepsHeld) {
            // Reports success although the message is still held, so unprepare and close keep
            // answering kWinMmStillPlaying until CompleteHeld is called.
            return kWinMmOk;
        }
    }
    // Runs after the lock is released because CompleteHeld locks the same mutex. With nothing held
    // it does nothing.
    CompleteHeld();
    return kWinMmOk;
}

WinMmResult CFakeWinMm::CloseOutput(WinMmOutHandle handle) {
    WinMmCallback callback;
    {
        std::lock_guard lock(m_Mutex);
        if (static_cast<std::uintptr_t>(handle) != kOutHandle || !m_Counts.outputOpen) {
            return kWinMmInvalidHandle;
        }
        if (m_pHeld) {
            return kWinMmStillPlaying;
        }
        m_Counts.outputOpen = false;
        // The stored callback is cleared and the local copy delivers the final Closed.
        callback = std::exchange(m_OutCallback, {});
    }
    Tell(callback, WinMmEvent::Closed, nullptr);
    return kWinMmOk;
}

WinMmResult CFakeWinMm::OpenInput(unsigned device, WinMmCallback callback, WinMmInHandle& handle) {
    {
        std::lock_guard lock(m_Mutex);
        ++m_Counts.opensTried;
        if (m_OpenResult != kWinMmOk) {
            return m_OpenResult;
        }
        if (device >= m_Inputs.size()) {
            return kWinMmBadDeviceId;
        }
        if (m_Counts.inputOpen) {
            return kWinMmAllocated;
        }
        m_Counts.inputOpen = true;
        m_nInDevice = device;
        m_InCallback = callback;
        handle = static_cast<WinMmInHandle>(kInHandle);
    }
    Tell(callback, WinMmEvent::Opened, nullptr);
    return kWinMmOk;
}

WinMmResult CFakeWinMm::PrepareInput(WinMmInHandle handle, WinMmHeader& header) {
    std::lock_guard lock(m_Mutex);
    if (static_cast<std::uintptr_t>(handle) != kInHandle || !m_Counts.inputOpen) {
        return kWinMmInvalidHandle;
    }
    if (m_bInputRemoved) {
        return kWinMmNoDevice;
    }
    return Prepare(header);
}

WinMmResult CFakeWinMm::AddBuffer(WinMmInHandle handle, WinMmHeader& header) {
    std::lock_guard lock(m_Mutex);
    if (static_cast<std::uintptr_t>(handle) != kInHandle || !m_Counts.inputOpen) {
        return kWinMmInvalidHandle;
    }
    if (m_bInputRemoved) {
        return kWinMmNoDevice;
    }
    // Checked ahead of the preparation test, so a forced failure leaves the header prepared but
    // not lent, and the caller has to unprepare it.
    if (m_AddResult != kWinMmOk) {
        return m_AddResult;
    }
    if (!m_Prepared.contains(&header)) {
        return kUnprepared;
    }
    // A header lent twice would be filled and handed back twice, so the second attempt is refused.
    if (std::find(m_Lent.begin(), m_Lent.end(), &header) != m_Lent.end()) {
        return kWinMmStillPlaying;
    }
    header.flags = (header.flags & ~kWinMmHeaderDone) | kWinMmHeaderQueued;
    header.recorded = 0;
    m_Lent.push_back(&header);
    m_Changed.notify_all();
    return kWinMmOk;
}

WinMmResult CFakeWinMm::StartInput(WinMmInHandle handle) {
    std::lock_guard lock(m_Mutex);
    if (static_cast<std::uintptr_t>(handle) != kInHandle || !m_Counts.inputOpen) {
        return kWinMmInvalidHandle;
    }
    // Counted and announced before the removal check, so WaitStarts also sees starts that fail.
    // Starting an input that already runs is allowed and counts again.
    ++m_Counts.starts;
    m_Changed.notify_all();
    if (m_bInputRemoved) {
        return kWinMmNoDriver;
    }
    m_Counts.inputStarted = true;
    return kWinMmOk;
}

WinMmResult CFakeWinMm::StopInput(WinMmInHandle handle) {
    std::lock_guard lock(m_Mutex);
    if (static_cast<std::uintptr_t>(handle) != kInHandle || !m_Counts.inputOpen) {
        return kWinMmInvalidHandle;
    }
    // Lent buffers stay with the device; only ResetInput returns them all.
    m_Counts.inputStarted = false;
    return kWinMmOk;
}

WinMmResult CFakeWinMm::ResetInput(WinMmInHandle handle) {
    std::deque<WinMmHeader*> returned;
    WinMmCallback callback;
    {
        std::lock_guard lock(m_Mutex);
        if (static_cast<std::uintptr_t>(handle) != kInHandle || !m_Counts.inputOpen) {
            return kWinMmInvalidHandle;
        }
        ++m_Counts.resets;
        m_Counts.inputStarted = false;
        // Taking the whole queue under the lock lets a callback lend a buffer again without
        // disturbing the loop below. The input is already stopped, so Deliver cannot fill such a
        // buffer.
        std::swap(returned, m_Lent);
        for (WinMmHeader* header : returned) {
            header->recorded = 0;
            header->flags = (header->flags & ~kWinMmHeaderQueued) | kWinMmHeaderDone;
        }
        callback = m_InCallback;
        m_Changed.notify_all();
    }
    for (WinMmHeader* header : returned) {
        // Buffers return oldest first as LongData with zero bytes recorded, which is how the
        // receiver can tell them from real data.
        Tell(callback, WinMmEvent::LongData, header);
    }
    return kWinMmOk;
}

WinMmResult CFakeWinMm::UnprepareInput(WinMmInHandle handle, WinMmHeader& header) {
    std::lock_guard lock(m_Mutex);
    if (static_cast<std::uintptr_t>(handle) != kInHandle || !m_Counts.inputOpen) {
        return kWinMmInvalidHandle;
    }
    return Unprepare(header, std::find(m_Lent.begin(), m_Lent.end(), &header) != m_Lent.end());
}

WinMmResult CFakeWinMm::CloseInput(WinMmInHandle handle) {
    WinMmCallback callback;
    {
        std::lock_guard lock(m_Mutex);
        if (static_cast<std::uintptr_t>(handle) != kInHandle || !m_Counts.inputOpen) {
            return kWinMmInvalidHandle;
        }
        // Closing needs an empty queue, so ResetInput has to come first while buffers are lent.
        // Headers still prepared do not block the close; they remain visible in Snapshot.
        if (!m_Lent.empty()) {
            return kWinMmStillPlaying;
        }
        m_Counts.inputOpen = false;
        callback = std::exchange(m_InCallback, {});
    }
    Tell(callback, WinMmEvent::Closed, nullptr);
    return kWinMmOk;
}

}  // namespace ferd::test

// The system's multimedia MIDI service behind the seam: each call passes through unchanged, and
// the service's header and callback records are kept here, out of the backend's sight.
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "midi/winmm/winmm_api.h"

namespace ferd {

namespace {

// The header states these values as plain numbers so that it needs no system include. The build
// stops here if one differs from the system's, which is what lets results and flags pass through
// below without translation.
static_assert(kWinMmOk == MMSYSERR_NOERROR);
static_assert(kWinMmBadDeviceId == MMSYSERR_BADDEVICEID);
static_assert(kWinMmAllocated == MMSYSERR_ALLOCATED);
static_assert(kWinMmInvalidHandle == MMSYSERR_INVALHANDLE);
static_assert(kWinMmNoDriver == MMSYSERR_NODRIVER);
static_assert(kWinMmNoMemory == MMSYSERR_NOMEM);
static_assert(kWinMmStillPlaying == MIDIERR_STILLPLAYING);
static_assert(kWinMmNoDevice == MIDIERR_NODEVICE);
static_assert(kWinMmHeaderDone == MHDR_DONE);
static_assert(kWinMmHeaderPrepared == MHDR_PREPARED);
static_assert(kWinMmHeaderQueued == MHDR_INQUEUE);

// What a device's callback finds through its instance value; kept from the open until the close
// succeeded, since the service may call back until then.
struct CallbackContext {
    // Called straight from the service's thread through a raw pointer, without a lock, so it must
    // not be replaced while the device is open.
    WinMmCallback callback;
};

// Our header for the service's: dwUser leads back to it. The service's view of the buffer is
// copied over before the callback sees it.
WinMmHeader* HeaderOf(DWORD_PTR param) {
    auto* system = reinterpret_cast<MIDIHDR*>(param);
    // A message may come without a header; the callback then gets null and has to check for it.
    if (!system) {
        return nullptr;
    }
    // Set by NewSystemHeader to the address of our header, so that header must not move or be
    // destroyed while the service holds the buffer.
    auto* header = reinterpret_cast<WinMmHeader*>(system->dwUser);
    header->recorded = system->dwBytesRecorded;
    header->flags = system->dwFlags;
    return header;
}

// The instance value is the CallbackContext given to midiInOpen. The service may deliver the
// opening message before that call returns, so nothing here may count on the handle being stored
// yet.
void CALLBACK OnMidiIn(HMIDIIN /*device*/, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                       DWORD_PTR /*param2*/) {
    const auto* context = reinterpret_cast<const CallbackContext*>(instance);
    switch (message) {
        case MIM_OPEN:
            context->callback(WinMmEvent::Opened, nullptr);
            break;
        case MIM_CLOSE:
            context->callback(WinMmEvent::Closed, nullptr);
            break;
        case MIM_LONGDATA:
            context->callback(WinMmEvent::LongData, HeaderOf(param1));
            break;
        case MIM_LONGERROR:
            context->callback(WinMmEvent::LongError, HeaderOf(param1));
            break;
        // Short messages arrive packed in param1 as a number, not as a pointer, so HeaderOf must
        // not be applied to them.
        default:
            context->callback(WinMmEvent::Other, nullptr);
            break;
    }
}

void CALLBACK OnMidiOut(HMIDIOUT /*device*/, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                        DWORD_PTR /*param2*/) {
    const auto* context = reinterpret_cast<const CallbackContext*>(instance);
    switch (message) {
        case MOM_OPEN:
            context->callback(WinMmEvent::Opened, nullptr);
            break;
        case MOM_CLOSE:
            context->callback(WinMmEvent::Closed, nullptr);
            break;
        // The only output message handled here whose param1 is a header.
        case MOM_DONE:
            context->callback(WinMmEvent::Done, HeaderOf(param1));
            break;
        default:
            context->callback(WinMmEvent::Other, nullptr);
            break;
    }
}

// The product name field up to its terminator, never past the field.
template <std::size_t N>
std::u16string NameOf(const WCHAR (&field)[N]) {
    // Without a terminator the search ends at field + N and the whole field is the name. With
    // "USB" and a terminator, end - field is 3 and three units are copied.
    const WCHAR* end = std::find(field, field + N, WCHAR{0});
    std::u16string name;
    name.reserve(static_cast<std::size_t>(end - field));
    for (const WCHAR* c = field; c != end; ++c) {
        // WCHAR and char16_t are distinct types of the same 16 bits on Windows, so a cast per unit
        // is enough and surrogate pairs stay intact.
        name.push_back(static_cast<char16_t>(*c));
    }
    return name;
}

// The seam holds the record as void* because it cannot name MIDIHDR. Null means that the header is
// not prepared.
MIDIHDR* SystemHeaderOf(const WinMmHeader& header) {
    return static_cast<MIDIHDR*>(header.system);
}

// A fresh service header for ours; null when ours already has one.
std::unique_ptr<MIDIHDR> NewSystemHeader(WinMmHeader& header) {
    // A second record would overwrite the pointer to the first, which the service may still be
    // using.
    if (header.system) {
        return nullptr;
    }
    // make_unique zeroes the record, so the flags start at 0 as the prepare calls require.
    auto system = std::make_unique<MIDIHDR>();
    system->lpData = reinterpret_cast<LPSTR>(header.data);
    system->dwBufferLength = header.size;
    system->dwUser = reinterpret_cast<DWORD_PTR>(&header);
    return system;
}

// The target type is named by the caller and the enum type is deduced, so one helper serves input
// and output handles.
template <typename Handle>
Handle SystemHandle(auto handle) {
    return reinterpret_cast<Handle>(static_cast<std::uintptr_t>(handle));
}

// Keeps no state per device beyond the callback contexts. Each prepared buffer's record hangs on
// the caller's own header, from a successful prepare to a successful unprepare.
class CSystemWinMm : public IWinMm {
public:
    unsigned InputCount() override { return midiInGetNumDevs(); }
    unsigned OutputCount() override { return midiOutGetNumDevs(); }

    WinMmResult InputName(unsigned device, std::u16string& name) override {
        MIDIINCAPSW caps{};
        const MMRESULT result = midiInGetDevCapsW(device, &caps, sizeof caps);
        if (result == MMSYSERR_NOERROR) {
            name = NameOf(caps.szPname);
        }
        return result;
    }

    WinMmResult OutputName(unsigned device, std::u16string& name) override {
        MIDIOUTCAPSW caps{};
        const MMRESULT result = midiOutGetDevCapsW(device, &caps, sizeof caps);
        if (result == MMSYSERR_NOERROR) {
            name = NameOf(caps.szPname);
        }
        return result;
    }

    WinMmResult OpenOutput(unsigned device, WinMmCallback callback,
                           WinMmOutHandle& handle) override {
        // Made before the open, since the callback may run during it. A failed open frees it on
        // return; a successful one moves only the owning pointer into the map, so the address the
        // service was given stays valid.
        auto context = std::make_unique<CallbackContext>(CallbackContext{std::move(callback)});
        HMIDIOUT system = nullptr;
        const MMRESULT result =
            midiOutOpen(&system, device, reinterpret_cast<DWORD_PTR>(&OnMidiOut),
                        reinterpret_cast<DWORD_PTR>(context.get()), CALLBACK_FUNCTION);
        if (result == MMSYSERR_NOERROR) {
            handle = static_cast<WinMmOutHandle>(reinterpret_cast<std::uintptr_t>(system));
            Keep(static_cast<std::uintptr_t>(handle), std::move(context));
        }
        return result;
    }

    WinMmResult PrepareOutput(WinMmOutHandle handle, WinMmHeader& header) override {
        std::unique_ptr<MIDIHDR> system = NewSystemHeader(header);
        if (!system) {
            // Answered here without asking the service: the header is already prepared.
            return MMSYSERR_INVALPARAM;
        }
        const MMRESULT result =
            midiOutPrepareHeader(SystemHandle<HMIDIOUT>(handle), system.get(), sizeof(MIDIHDR));
        if (result == MMSYSERR_NOERROR) {
            header.flags = system->dwFlags;
            // Ownership passes to the header only on success; after a failure the record is freed
            // and the header can be prepared again.
            header.system = system.release();
        }
        return result;
    }

    WinMmResult SendLong(WinMmOutHandle handle, WinMmHeader& header) override {
        MIDIHDR* system = SystemHeaderOf(header);
        if (!system) {
            return MIDIERR_UNPREPARED;
        }
        // The length sent is the one copied at prepare; changing header.size afterwards has no
        // effect.
        return midiOutLongMsg(SystemHandle<HMIDIOUT>(handle), system, sizeof(MIDIHDR));
    }

    WinMmResult UnprepareOutput(WinMmOutHandle handle, WinMmHeader& header) override {
        MIDIHDR* system = SystemHeaderOf(header);
        if (!system) {
            // A header that was never prepared counts as done, so cleanup may call this after a
            // partial setup or a second time.
            return MMSYSERR_NOERROR;
        }
        const MMRESULT result =
            midiOutUnprepareHeader(SystemHandle<HMIDIOUT>(handle), system, sizeof(MIDIHDR));
        // While the buffer is still queued the service refuses, and the record must live on; the
        // caller can try again later.
        if (result == MMSYSERR_NOERROR) {
            Forget(header);
        }
        return result;
    }

    WinMmResult ResetOutput(WinMmOutHandle handle) override {
        return midiOutReset(SystemHandle<HMIDIOUT>(handle));
    }

    WinMmResult CloseOutput(WinMmOutHandle handle) override {
        const MMRESULT result = midiOutClose(SystemHandle<HMIDIOUT>(handle));
        // The context goes only after the close succeeded, because the closing message is itself
        // delivered through it.
        if (result == MMSYSERR_NOERROR) {
            Release(static_cast<std::uintptr_t>(handle));
        }
        return result;
    }

    // The device is open but receives nothing until StartInput; buffers can be prepared and added
    // in between.
    WinMmResult OpenInput(unsigned device, WinMmCallback callback, WinMmInHandle& handle) override {
        auto context = std::make_unique<CallbackContext>(CallbackContext{std::move(callback)});
        HMIDIIN system = nullptr;
        const MMRESULT result =
            midiInOpen(&system, device, reinterpret_cast<DWORD_PTR>(&OnMidiIn),
                       reinterpret_cast<DWORD_PTR>(context.get()), CALLBACK_FUNCTION);
        if (result == MMSYSERR_NOERROR) {
            handle = static_cast<WinMmInHandle>(reinterpret_cast<std::uintptr_t>(system));
            Keep(static_cast<std::uintptr_t>(handle), std::move(context));
        }
        return result;
    }

    WinMmResult PrepareInput(WinMmInHandle handle, WinMmHeader& header) override {
        std::unique_ptr<MIDIHDR> system = NewSystemHeader(header);
        if (!system) {
            return MMSYSERR_INVALPARAM;
        }
        const MMRESULT result =
            midiInPrepareHeader(SystemHandle<HMIDIIN>(handle), system.get(), sizeof(MIDIHDR));
        if (result == MMSYSERR_NOERROR) {
            header.flags = system->dwFlags;
            header.system = system.release();
        }
        return result;
    }

    WinMmResult AddBuffer(WinMmInHandle handle, WinMmHeader& header) override {
        MIDIHDR* system = SystemHeaderOf(header);
        if (!system) {
            return MIDIERR_UNPREPARED;
        }
        // A reused buffer still carries its last count. Had it come back with 300 bytes and then
        // been returned unused by a reset, those 300 would otherwise look like new data.
        system->dwBytesRecorded = 0;
        return midiInAddBuffer(SystemHandle<HMIDIIN>(handle), system, sizeof(MIDIHDR));
    }

    // CWinMmInput also calls this on a running device to learn whether it is still there, so the
    // result must reach IsWinMmRemoval unaltered.
    WinMmResult StartInput(WinMmInHandle handle) override {
        return midiInStart(SystemHandle<HMIDIIN>(handle));
    }
    WinMmResult StopInput(WinMmInHandle handle) override {
        return midiInStop(SystemHandle<HMIDIIN>(handle));
    }
    // Pending buffers come back through OnMidiIn but stay prepared; each still needs
    // UnprepareInput before the close.
    WinMmResult ResetInput(WinMmInHandle handle) override {
        return midiInReset(SystemHandle<HMIDIIN>(handle));
    }

    WinMmResult UnprepareInput(WinMmInHandle handle, WinMmHeader& header) override {
        MIDIHDR* system = SystemHeaderOf(header);
        if (!system) {
            return MMSYSERR_NOERROR;
        }
        const MMRESULT result =
            midiInUnprepareHeader(SystemHandle<HMIDIIN>(handle), system, sizeof(MIDIHDR));
        if (result == MMSYSERR_NOERROR) {
            Forget(header);
        }
        return result;
    }

    WinMmResult CloseInput(WinMmInHandle handle) override {
        const MMRESULT result = midiInClose(SystemHandle<HMIDIIN>(handle));
        if (result == MMSYSERR_NOERROR) {
            Release(static_cast<std::uintptr_t>(handle));
        }
        return result;
    }

private:
    // Clearing the pointer lets the header be prepared anew and turns a repeated unprepare into a
    // no-op instead of a double delete.
    static void Forget(WinMmHeader& header) {
        delete SystemHeaderOf(header);
        header.system = nullptr;
    }

    void Keep(std::uintptr_t handle, std::unique_ptr<CallbackContext> context) {
        std::lock_guard lock(m_Mutex);
        m_Contexts[handle] = std::move(context);
    }

    // Erasing destroys the callback and whatever it captured while the lock is held, so a captured
    // object's destructor must not open or close a device here: the mutex is not recursive.
    void Release(std::uintptr_t handle) {
        std::lock_guard lock(m_Mutex);
        m_Contexts.erase(handle);
    }

    // Guards the map alone, for opens and closes on different threads; the callbacks never take
    // it.
    std::mutex m_Mutex;
    // Input and output handles are distinct objects of the service, so one map serves both.
    std::map<std::uintptr_t, std::unique_ptr<CallbackContext>> m_Contexts;
};

}  // namespace

// Every call makes an object with its own map. A device must be closed through the object that
// opened it, and that object must outlive the open device, since its destruction frees the
// contexts.
std::shared_ptr<IWinMm> CreateSystemWinMm() {
    return std::make_shared<CSystemWinMm>();
}

}  // namespace ferd

// alsa-lib calls of the RawMIDI backend: enumeration through the control interface, and the
// byte device over a non-blocking snd_rawmidi_t.
#include "midi/rawmidi/alsa_rawmidi.h"
#include "midi/rawmidi/rawmidi_backend.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <cerrno>
#include <chrono>

#include "midi/interrupting_call.h"
#include "midi/rawmidi/rawmidi_reader.h"

namespace ferd {

// Lists the cards' RawMIDI substreams and opens one as a byte device that does not block. Listing
// walks cards, devices and substreams through the control interface, without opening a MIDI
// stream. Opening gets a handle, sizes its buffer and fetches its poll descriptor; once all three
// succeed, a device object takes the handle over and closes it in its destructor. SizeBuffer and
// Unsent must agree on kRawMidiBufferBytes, as the unsent count is worked out from it.
static_assert(kRawMidiReadBytes >= kRawMidiBufferBytes, "a read must empty the buffer");

namespace {

snd_rawmidi_stream_t StreamOf(PortDirection direction) {
    return direction == PortDirection::Input ? SND_RAWMIDI_STREAM_INPUT : SND_RAWMIDI_STREAM_OUTPUT;
}

// Owns the handle until the destructor closes it; copies are deleted because a second owner would
// close it again.
class CAlsaRawMidiDevice : public IRawMidiDevice {
public:
    CAlsaRawMidiDevice(snd_rawmidi_t* handle, int fd, PortDirection direction)
        : m_pHandle(handle), m_nFd(fd), m_Direction(direction) {}
    ~CAlsaRawMidiDevice() override {
        // Bytes left in an output hold its close for up to 10 s: dropped first, and when that
        // fails the close is cut short (see docs/platform-notes.md, 'RawMIDI close').
        if (Unsent() != 0) {
            snd_rawmidi_drop(m_pHandle);
        }
        // Unsent gives -1 when the status cannot be read, so an unknown count also takes the
        // interrupted close. An input gives 0 and goes straight to the plain close.
        if (Unsent() != 0) {
            // With a limit of 0, a close that has not ended yet is signalled at once and then
            // every 10 ms. The call returns after the close has ended, so the handle is gone
            // before the destructor finishes.
            RunInterrupting([handle = m_pHandle] { snd_rawmidi_close(handle); },
                            std::chrono::milliseconds(0));
            return;
        }
        snd_rawmidi_close(m_pHandle);
    }
    CAlsaRawMidiDevice(const CAlsaRawMidiDevice&) = delete;
    CAlsaRawMidiDevice& operator=(const CAlsaRawMidiDevice&) = delete;

    int PollFd() const override { return m_nFd; }

    long Read(std::span<std::uint8_t> bytes) override {
        return Result(snd_rawmidi_read(m_pHandle, bytes.data(), bytes.size()));
    }

    long Write(std::span<const std::uint8_t> bytes) override {
        return Result(snd_rawmidi_write(m_pHandle, bytes.data(), bytes.size()));
    }

    long Unsent() override {
        // Leaves before any status read: on an input, that would use up the overrun count that
        // Overruns adds up.
        if (m_Direction == PortDirection::Input) {
            return 0;
        }
        snd_rawmidi_status_t* status = nullptr;
        if (snd_rawmidi_status_malloc(&status) != 0) {
            return -1;
        }
        long unsent = -1;
        if (snd_rawmidi_status(m_pHandle, status) == 0) {
            // For an output this is the free room: 65533 of 65536 bytes free means 3 unsent. The
            // comparison keeps the unsigned subtraction from wrapping if the room reported exceeds
            // the buffer size.
            const std::size_t avail = snd_rawmidi_status_get_avail(status);
            unsent =
                avail < kRawMidiBufferBytes ? static_cast<long>(kRawMidiBufferBytes - avail) : 0;
        }
        snd_rawmidi_status_free(status);
        return unsent;
    }

    // Each status read hands out the count since the last one: we add them up.
    std::uint64_t Overruns() override {
        snd_rawmidi_status_t* status = nullptr;
        if (snd_rawmidi_status_malloc(&status) != 0) {
            // Without a fresh status, the total so far is still the answer.
            return m_nOverruns;
        }
        if (snd_rawmidi_status(m_pHandle, status) == 0) {
            m_nOverruns += snd_rawmidi_status_get_xruns(status);
        }
        snd_rawmidi_status_free(status);
        return m_nOverruns;
    }

private:
    // Folds alsa-lib's results into three cases: a positive count of bytes moved, 0 when nothing
    // could move now or a signal cut in, and -1 for any other error.
    static long Result(ssize_t count) {
        if (count == -EAGAIN || count == -EINTR) {
            return 0;
        }
        return count < 0 ? -1 : static_cast<long>(count);
    }

    snd_rawmidi_t* m_pHandle;
    int m_nFd;
    PortDirection m_Direction;
    std::uint64_t m_nOverruns = 0;
};

// Sizes a stream's kernel buffer; false when the kernel refused. An output reports room only once
// its buffer is empty but for a byte, so that the writer's drain is a poll for room (see
// docs/platform-notes.md, 'RawMIDI buffer size' and 'RawMIDI drain').
bool SizeBuffer(snd_rawmidi_t* handle, PortDirection direction) {
    snd_rawmidi_params_t* params = nullptr;
    if (snd_rawmidi_params_malloc(&params) != 0) {
        return false;
    }
    // The order matters: the current parameters fill the structure, the setters change it, and the
    // last call hands it to the driver. The first failure skips the rest.
    const bool sized =
        snd_rawmidi_params_current(handle, params) == 0 &&
        snd_rawmidi_params_set_buffer_size(handle, params, kRawMidiBufferBytes) == 0 &&
        (direction == PortDirection::Input ||
         snd_rawmidi_params_set_avail_min(handle, params, kRawMidiBufferBytes - 1) == 0) &&
        snd_rawmidi_params(handle, params) == 0;
    snd_rawmidi_params_free(params);
    return sized;
}

// Appends the substreams of one card.
void ListCard(int card, snd_rawmidi_stream_t stream, std::vector<MidiPort>& list) {
    snd_ctl_t* ctl = nullptr;
    const std::string cardName = "hw:" + std::to_string(card);
    // A card whose control device does not open is left out, and the listing goes on with the next
    // one.
    if (snd_ctl_open(&ctl, cardName.c_str(), SND_CTL_NONBLOCK) < 0) {
        return;
    }
    snd_ctl_card_info_t* cardInfo = nullptr;
    snd_rawmidi_info_t* info = nullptr;
    if (snd_ctl_card_info_malloc(&cardInfo) == 0 && snd_rawmidi_info_malloc(&info) == 0 &&
        snd_ctl_card_info(ctl, cardInfo) == 0) {
        const std::string name = snd_ctl_card_info_get_name(cardInfo);
        // -1 asks for the first device; the call sets it back to -1 after the last, which ends the
        // loop.
        int device = -1;
        while (snd_ctl_rawmidi_next_device(ctl, &device) == 0 && device >= 0) {
            snd_rawmidi_info_set_device(info, static_cast<unsigned>(device));
            // Substream 0 stands in for the whole device here: the query needs one, and its answer
            // carries the count for this direction.
            snd_rawmidi_info_set_subdevice(info, 0);
            snd_rawmidi_info_set_stream(info, stream);
            if (snd_ctl_rawmidi_info(ctl, info) < 0) {
                continue;  // the device has no substream of this direction
            }
            const unsigned count = snd_rawmidi_info_get_subdevices_count(info);
            for (unsigned sub = 0; sub < count; ++sub) {
                // A count of 2 on card 1, device 0 gives "hw:1,0,0" and "hw:1,0,1". Both carry the
                // card's name; ListPorts tells them apart later.
                const RawMidiAddress substream{
                    .card = card, .device = device, .subdevice = static_cast<int>(sub)};
                list.push_back({.name = name,
                                .backend = std::string(kRawMidiBackend),
                                .address = substream,
                                .hardware = substream});
            }
        }
    }
    // The chain above may stop after the first allocation, so each pointer is checked by itself.
    if (info != nullptr) {
        snd_rawmidi_info_free(info);
    }
    if (cardInfo != nullptr) {
        snd_ctl_card_info_free(cardInfo);
    }
    snd_ctl_close(ctl);
}

}  // namespace

std::vector<MidiPort> ListRawMidi(PortDirection direction) {
    std::vector<MidiPort> list;
    // Starts before the first card, as with the devices; an error from snd_card_next ends the walk
    // and keeps what was found.
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        ListCard(card, StreamOf(direction), list);
    }
    return list;
}

// Expects a positive errno value. EAGAIN counts as Busy because a non-blocking open reports a held
// substream that way.
MidiOpenFailure RawMidiOpenFailure(int error) {
    switch (error) {
        case EBUSY:
        case EAGAIN:
            return MidiOpenFailure::Busy;
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return MidiOpenFailure::NoSuchPort;
        default:
            return MidiOpenFailure::DeviceError;
    }
}

std::unique_ptr<IRawMidiDevice> OpenRawMidi(const RawMidiAddress& address, PortDirection direction,
                                            MidiOpenFailure& failure) {
    // The address converts to a PortAddress here, so the name opened is the text that lists show.
    return OpenRawMidi(AddressText(address), direction, failure);
}

std::unique_ptr<IRawMidiDevice> OpenRawMidi(const std::string& name, PortDirection direction,
                                            MidiOpenFailure& failure) {
    snd_rawmidi_t* handle = nullptr;
    // No SND_RAWMIDI_APPEND: the substream is ours alone while open.
    const int mode = SND_RAWMIDI_NONBLOCK;
    // alsa-lib takes one handle pointer per direction; the null one leaves that direction
    // unopened.
    const int opened = direction == PortDirection::Input
                           ? snd_rawmidi_open(&handle, nullptr, name.c_str(), mode)
                           : snd_rawmidi_open(nullptr, &handle, name.c_str(), mode);
    if (opened < 0 || handle == nullptr) {
        // alsa-lib returns errors negated, so -EBUSY becomes EBUSY and then Busy. Success without
        // a handle is treated as a missing port.
        failure = RawMidiOpenFailure(opened < 0 ? -opened : ENODEV);
        return nullptr;
    }
    // No device object owns the handle yet, so each failure from here on must close it by hand.
    if (!SizeBuffer(handle, direction)) {
        snd_rawmidi_close(handle);
        failure = MidiOpenFailure::DeviceError;
        return nullptr;
    }
    pollfd fd{};
    // PollFd can hand out one descriptor, so a stream with any other number is refused.
    if (snd_rawmidi_poll_descriptors_count(handle) != 1 ||
        snd_rawmidi_poll_descriptors(handle, &fd, 1) != 1) {
        snd_rawmidi_close(handle);
        failure = MidiOpenFailure::DeviceError;
        return nullptr;
    }
    // Clears whatever an earlier attempt left in the caller's variable.
    failure = MidiOpenFailure::None;
    return std::make_unique<CAlsaRawMidiDevice>(handle, fd.fd, direction);
}

}  // namespace ferd

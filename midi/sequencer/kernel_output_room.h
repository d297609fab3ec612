// The free room of the kernel's RawMIDI output buffer behind a sequencer port of a sound card, as
// /proc/asound shows it: a sender that reads it before each piece never has an event dropped
// silently (see docs/platform-notes.md, 'Sequencer events larger than the RawMIDI buffer').
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ferd {

// Where a card's RawMIDI substream is.
struct KernelMidiSubstream {
    int card = -1;
    int device = 0;
    int subdevice = 0;
};

// The "Avail" of output substream `subdevice` in the text of /proc/asound/cardC/midiD; none when
// the text has no such open output.
[[nodiscard]] std::optional<std::size_t> OutputRoomIn(std::string_view procText, int subdevice);

class CKernelOutputRoom {
public:
    explicit CKernelOutputRoom(KernelMidiSubstream substream);
    // Any thread. The room now; none when the kernel does not tell it (no such file, not open).
    [[nodiscard]] std::optional<std::size_t> Now() const;

private:
    std::string m_Path;
    int m_nSubdevice;
};

}  // namespace ferd

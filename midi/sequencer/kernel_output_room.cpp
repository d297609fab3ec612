// The RawMIDI output room from /proc/asound.
#include "midi/sequencer/kernel_output_room.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>

namespace ferd {

namespace {

// The number after the first ':' of the line that starts (after spaces) with key.
std::optional<std::size_t> FieldOf(std::string_view line, std::string_view key) {
    const std::size_t start = line.find_first_not_of(' ');
    // Only the start of the line is compared, so the padding between the key and its colon doesn't
    // matter. substr clips at the end of a line shorter than the key, which then simply doesn't
    // match.
    if (start == std::string_view::npos || line.substr(start, key.size()) != key) {
        return std::nullopt;
    }
    const std::size_t colon = line.find(':', start);
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view value = line.substr(colon + 1);
    // With nothing but spaces after the colon the search gives npos; min turns that into the whole
    // length, so the view becomes empty instead of being cut past its end.
    value.remove_prefix(std::min(value.size(), value.find_first_not_of(' ')));
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // from_chars stops at the first non-digit, so text after the number is ignored. No digits, a
    // minus sign or a number too large for size_t gives none.
    if (error != std::errc() || end == value.data()) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

std::optional<std::size_t> OutputRoomIn(std::string_view procText, int subdevice) {
    // Sections start unindented ("Output 0"); their fields are indented below them.
    const std::string heading = "Output " + std::to_string(subdevice);
    bool inSection = false;
    while (!procText.empty()) {
        const std::size_t newline = procText.find('\n');
        const std::string_view line = procText.substr(0, newline);
        // A last line without a newline takes all that is left: npos + 1 would wrap to 0, remove
        // nothing and loop forever.
        procText.remove_prefix(newline == std::string_view::npos ? procText.size() : newline + 1);
        if (!line.empty() && line.front() != ' ' && line.front() != '\t') {
            // The whole line must match, so "Output 1" isn't taken for "Output 10". Any other
            // unindented line, such as an input's heading, ends the section, and its fields are
            // passed over.
            inSection = line == heading;
            continue;
        }
        if (inSection) {
            if (const auto avail = FieldOf(line, "Avail")) {
                return avail;
            }
        }
    }
    return std::nullopt;
}

// Card 1, device 0 gives /proc/asound/card1/midi0. The subdevice isn't part of the path; it picks
// the section inside the file.
CKernelOutputRoom::CKernelOutputRoom(KernelMidiSubstream substream)
    : m_Path("/proc/asound/card" + std::to_string(substream.card) + "/midi" +
             std::to_string(substream.device)),
      m_nSubdevice(substream.subdevice) {}

std::optional<std::size_t> CKernelOutputRoom::Now() const {
    const int fd = ::open(m_Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // The whole file is a few hundred bytes per substream.
    std::array<char, 8192> text{};
    std::size_t length = 0;
    // One read may return only part of the text, so reading goes on until the end, an error or a
    // full buffer. After an error the part already read is still searched.
    while (length < text.size()) {
        const ssize_t got = ::read(fd, text.data() + length, text.size() - length);
        if (got <= 0) {
            break;
        }
        length += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return OutputRoomIn(std::string_view(text.data(), length), m_nSubdevice);
}

}  // namespace ferd

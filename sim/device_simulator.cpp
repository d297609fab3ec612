// The simulated device's answers to each host message, and its verdict on its flash.
#include "sim/device_simulator.h"

#include <algorithm>
#include <sstream>

#include "firmware/flash_plan.h"
#include "protocol/message_parsers.h"
#include "sim/device_status.h"
#include "sim/plan_verdict.h"

namespace ferd::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// F0, then data bytes only, then F7: anything else is not a well-formed message.
bool WellFramed(std::span<const std::uint8_t> message) {
    // The size test must come first: front() and back() need a byte to look at, and a single byte
    // would turn the range below inside out. F0 F7 alone passes, since an empty range satisfies
    // all_of.
    return message.size() >= 2 && message.front() == sysex::kStart &&
           message.back() == sysex::kEnd &&
           std::all_of(message.begin() + 1, message.end() - 1,
                       [](std::uint8_t b) { return b < 0x80; });
}

std::uint8_t FlashStatus(FlashResult result) {
    switch (result) {
        case FlashResult::Ok:
            return kStatusOk;
        case FlashResult::OutOfRange:
            return kStatusBadAddress;
        case FlashResult::NotErased:
            return kStatusNotErased;
    }
    // Reached only by a value outside the enumerators; a switch without a default lets the
    // compiler point out an enumerator added later.
    return kStatusMalformed;
}

// A null set in the configuration means the built-in one, so that Firmware() always has one.
SimulatorConfig WithFirmware(SimulatorConfig config) {
    if (!config.firmware) {
        config.firmware = CFirmwareSet::BuiltIn();
    }
    return config;
}

}  // namespace

// m_Flash is built from m_Config, so the class must declare m_Config first: members are
// initialised in declaration order, whatever the order here. WithFirmware has run by then, so the
// set can be dereferenced.
CDeviceSimulator::CDeviceSimulator(SimulatorConfig config)
    : m_Config(WithFirmware(std::move(config))),
      m_Flash(m_Config.initialFlash, *m_Config.firmware) {
    // The flash as it was before any message. The verdicts compare against this copy, so it must
    // not follow later erases and writes.
    m_Before.assign(m_Flash.Bytes().begin(), m_Flash.Bytes().end());
}

std::vector<SimReply> CDeviceSimulator::Receive(std::span<const std::uint8_t> message) {
    ++m_Counters.messagesReceived;
    std::vector<SimReply> replies;
    std::optional<Bytes> reply = Answer(message);
    if (!reply) {
        // Ignored means unanswered: a recorded host answer or a finish left unanswered by its
        // fault counts here as well as in its own counter.
        ++m_Counters.messagesIgnored;
        return replies;
    }
    // Replies are numbered from 1, and only answered messages take a number. If the host sends an
    // ack and then a begin, the begin's reply is number 1.
    const std::uint32_t n = ++m_Counters.repliesProduced;
    // Only the count is kept here. The reply still goes to ApplyReplyFaults, with the same number,
    // and still counts as produced.
    if (m_Config.faults.dropReplies.Contains(n)) {
        ++m_Counters.repliesDropped;
    }
    ApplyReplyFaults(m_Config.faults, n, ModelByte(), std::move(*reply), replies);
    return replies;
}

// Touches no counter, so an unsolicited message does not shift the reply numbers that the faults
// are keyed to.
std::vector<std::uint8_t> CDeviceSimulator::Unsolicited(UnsolicitedKind kind) const {
    return BuildUnsolicited(kind, ModelByte());
}

std::optional<Bytes> CDeviceSimulator::Answer(std::span<const std::uint8_t> message) {
    const std::optional<MessageHeader> header = ParseHeader(message);
    if (!header) {
        return std::nullopt;
    }
    // Everything with the maker's family ends here, answered or not; it never falls through to the
    // identity checks below.
    if (header->family == sysex::kMaker) {
        return AnswerMaker(message, *header);
    }
    if (ParseIdentityRequest(message)) {
        ++m_Counters.identityRequests;
        Bytes reply(kIdentityAnswerSize);
        // The buffer starts at the full size and is then cut to the length the builder returns;
        // the other replies are built the same way.
        reply.resize(BuildIdentityReply(reply, m_Config.deviceCode));
        return reply;
    }
    // The host's identity answer, recorded whole even when it is malformed.
    if (header->family == sysex::kUniversalNonRealTime &&
        header->byte3 == sysex::kGeneralInformation && header->command == sysex::kIdentityReply) {
        ++m_Counters.hostAnswers;
        m_HostAnswers.emplace_back(message.begin(), message.end());
    }
    return std::nullopt;
}

std::optional<Bytes> CDeviceSimulator::AnswerMaker(std::span<const std::uint8_t> message,
                                                   const MessageHeader& header) {
    if (header.byte3 != ModelByte()) {
        return std::nullopt;  // meant for another model
    }
    const std::uint8_t command = header.command;
    if (command == sysex::kCmdStatus) {
        // The host's ack or status 1: recorded, never answered.
        ++m_Counters.hostAnswers;
        m_HostAnswers.emplace_back(message.begin(), message.end());
        return std::nullopt;
    }
    // Other commands are sorted out before the framing test, so a malformed one gets silence and
    // not an error status. It also leaves read as the only command that can reach the default case
    // below.
    if (command != sysex::kCmdBegin && command != sysex::kCmdFinish &&
        command != sysex::kCmdErase && command != sysex::kCmdWriteBlock &&
        command != sysex::kCmdRead) {
        return std::nullopt;
    }
    if (!WellFramed(message)) {
        return Status(kStatusMalformed);
    }
    switch (command) {
        case sysex::kCmdBegin:
            return Begin(message);
        case sysex::kCmdFinish:
            // Counted before the request is parsed, so malformed finishes and those left
            // unanswered are included.
            ++m_Counters.finishes;
            if (m_Config.faults.finishUnanswered) {
                return std::nullopt;
            }
            return Status(ParseFinishRequest(message) ? kStatusOk : kStatusMalformed);
        case sysex::kCmdErase:
            return Erase(message);
        case sysex::kCmdWriteBlock:
            return WriteBlock(message);
        default:
            return Read(message);
    }
}

Bytes CDeviceSimulator::Begin(std::span<const std::uint8_t> message) {
    if (!ParseBeginRequest(message)) {
        return Status(kStatusMalformed);
    }
    // Counts well-formed begins, even those refused because the device is not in update mode.
    ++m_Counters.begins;
    return Status(m_Config.faults.notInUpdateMode ? kStatusNotUpdateMode : kStatusOk);
}

Bytes CDeviceSimulator::Erase(std::span<const std::uint8_t> message) {
    // The number is taken before any check, so refused requests use one up too. With failErases
    // holding 2, the second request to arrive here fails even if the first was malformed.
    const std::uint32_t number = ++m_nEraseRequests;
    const std::optional<EraseRequestFields> request = ParseEraseRequest(message);
    if (!request) {
        return Status(kStatusMalformed);
    }
    if (m_Config.faults.notInUpdateMode) {
        return Status(kStatusNotUpdateMode);
    }
    // Answered before the flash is touched, so a failed erase leaves the old contents in place.
    if (m_Config.faults.failErases.Contains(number)) {
        return Status(kStatusEraseFault);
    }
    const FlashResult result = m_Flash.Erase(request->address, request->size);
    if (result == FlashResult::Ok) {
        ++m_Counters.erases;
    }
    return Status(FlashStatus(result));
}

Bytes CDeviceSimulator::WriteBlock(std::span<const std::uint8_t> message) {
    const std::uint32_t number = ++m_nWriteRequests;
    const std::optional<WriteBlockFields> request = ParseWriteBlock(message);
    if (!request) {
        return Status(kStatusMalformed);
    }
    if (m_Config.faults.notInUpdateMode) {
        return Status(kStatusNotUpdateMode);
    }
    if (m_Config.faults.failWrites.Contains(number)) {
        return Status(kStatusWriteFault);
    }
    // No payload: a length of 0, or a message not as long as its length makes it.
    if (!request->payload) {
        return Status(kStatusBadLength);
    }
    // Comes before the unpacking, so a block that is both out of range and badly packed is
    // reported as a bad address.
    if (!m_Flash.InRange(request->address, request->length)) {
        return Status(kStatusBadAddress);
    }
    Bytes block(request->length);
    // The unpacked data must fill the block exactly: for a length of 256, any other result is
    // refused.
    if (Unpack8to7(block, request->payload->packed) != static_cast<std::int32_t>(request->length)) {
        return Status(kStatusBadLength);
    }
    // The checksum covers the unpacked bytes, not the 7-bit form they travel in.
    if (ComputeChecksum(block) != request->payload->checksum) {
        return Status(kStatusBadChecksum);
    }
    const FlashResult result = m_Flash.Program(request->address, block);
    if (result != FlashResult::Ok) {
        return Status(FlashStatus(result));
    }
    ++m_Counters.blocksWritten;
    m_Counters.bytesWritten += request->length;
    // A block in corruptBlocks wears out its address: if write 3 to an address loses a bit, a
    // retry there as write 4 loses one too. Under corruptOnce the retry stays intact. The lookup
    // is by the block's start address, so an overlapping block that starts elsewhere is not
    // affected.
    const bool badCell = m_BadCells.contains(request->address);
    const bool wornOut = badCell || m_Config.faults.corruptBlocks.Contains(number);
    if ((wornOut || m_Config.faults.corruptOnce.Contains(number)) &&
        m_Flash.LoseOneBit(request->address, request->length)) {
        ++m_Counters.blocksCorrupted;
        if (wornOut) {
            m_BadCells.insert(request->address);
        }
    }
    // A corrupted block is still answered with ok, so the host can find the damage only by reading
    // back.
    Bytes reply(kShortRequestSize);
    reply.resize(BuildOkReply(reply, ModelByte()));
    return reply;
}

Bytes CDeviceSimulator::Read(std::span<const std::uint8_t> message) {
    const std::optional<ReadRequestFields> request = ParseReadRequest(message);
    if (!request) {
        return Status(kStatusMalformed);
    }
    if (m_Config.faults.notInUpdateMode) {
        return Status(kStatusNotUpdateMode);
    }
    // Checked before the range and before the reply buffer is sized from count.
    if (request->count > kMaxLength14) {
        return Status(kStatusBadLength);
    }
    if (!m_Flash.InRange(request->address, request->count)) {
        return Status(kStatusBadAddress);
    }
    ++m_Counters.reads;
    m_Counters.bytesRead += request->count;
    Bytes reply(ReadReplyMessageSize(request->count));
    reply.resize(
        BuildReadReply(reply, ModelByte(), m_Flash.Read(request->address, request->count)));
    return reply;
}

// Error answers are counted here, so an error reply built elsewhere would be missing from the
// summary. The ok reply to a written block does not pass through here.
Bytes CDeviceSimulator::Status(std::uint8_t status) {
    if (status != kStatusOk) {
        ++m_Counters.errorAnswers;
    }
    Bytes reply(kStatusMessageSize);
    reply.resize(BuildStatusMessage(reply, ModelByte(), status));
    return reply;
}

bool CDeviceSimulator::ExpectsBootRegionWritten() const {
    const auto stamp = m_Config.firmware->BootStamp();
    if (stamp.empty()) {
        return true;
    }
    // Looks at the flash from before the update, so the answer stays the same while blocks are
    // written. Equal stamps mean the boot region is expected to be kept.
    return !std::equal(stamp.begin(), stamp.end(), m_Before.begin() + kBootStampAddress);
}

bool CDeviceSimulator::FlashMatchesPlan(bool bootRegionWritten) const {
    return !FirstDifferenceFromPlan(bootRegionWritten).has_value();
}

std::optional<std::uint32_t> CDeviceSimulator::FirstDifferenceFromPlan(
    bool bootRegionWritten) const {
    // The sim:: is needed: inside the class the plain name finds this member and hides the free
    // function.
    return sim::FirstDifferenceFromPlan(m_Before, m_Flash.Bytes(), bootRegionWritten,
                                        *m_Config.firmware);
}

std::string CDeviceSimulator::Summary() const {
    const SimCounters& c = m_Counters;
    std::ostringstream text;
    text << "messages received: " << c.messagesReceived << " (" << c.messagesIgnored
         << " ignored)\n"
         << "identity requests: " << c.identityRequests << ", begins: " << c.begins
         << ", finishes: " << c.finishes << "\n"
         << "erases: " << c.erases << ", blocks written: " << c.blocksWritten << " ("
         << c.bytesWritten << " bytes), corrupted: " << c.blocksCorrupted << ", reads: " << c.reads
         << " (" << c.bytesRead << " bytes)\n"
         << "replies: " << c.repliesProduced << " (" << c.repliesDropped
         << " dropped), error answers: " << c.errorAnswers << ", host answers: " << c.hostAnswers
         << "\n";
    const bool boot = ExpectsBootRegionWritten();
    const std::optional<std::uint32_t> difference = FirstDifferenceFromPlan(boot);
    text << "flash " << (difference ? "does NOT match" : "matches")
         << " the flash plan (boot region " << (boot ? "rewritten" : "kept") << ")";
    if (difference) {
        // std::hex stays set on the stream, so any integer inserted after this point would print
        // in hexadecimal too; an offset of 255 shows as 0xFF.
        text << "; first difference at 0x" << std::hex << std::uppercase << *difference;
    }
    const CFirmwareSet& firmware = *m_Config.firmware;
    text << "\njudged against firmware: " << firmware.SourceText() << ", version stamp \""
         << firmware.VersionStamp() << "\", digest " << firmware.ShortDigest() << "\n";
    return text.str();
}

}  // namespace ferd::sim

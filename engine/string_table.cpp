// The string table. DataTransmit is a printf format with the acknowledged and total byte counts.
#include "engine/string_table.h"

#include <utility>

namespace ferd {
namespace {

constexpr std::pair<ErrorId, std::string_view> kErrorStrings[] = {
    {ErrorId::TimeOutError1, "Time out error(1)"},
    {ErrorId::TimeOutError2, "Time out error(2)"},
    {ErrorId::TimeOutError3, "Time out error(3)"},
    {ErrorId::IllegalDevice, "Illegal device connected."},
    {ErrorId::SetUpdateMode, "Please set the Version update mode."},
    {ErrorId::TransferError, "Transfer error occurred."},
    {ErrorId::CantOpenMidiIn, "Can't open MIDI In device."},
    {ErrorId::CantOpenMidiOut, "Can't open MIDI Out device."},
    {ErrorId::BootStampUnreadable, "Can't read the flash memory of the device."},
    {ErrorId::CantStartUpdate, "Can't start the update."},
    {ErrorId::DeviceDisconnected, "The MIDI device was disconnected."},
    {ErrorId::ServerStopped, "The JACK server has stopped."},
    // Completed with the row and the address where the read-back differed.
    {ErrorId::FlashUnverified, "The device's flash could not be verified"},
    {ErrorId::StrangerConnected,
     "Another program connected to the device's MIDI ports; the update was stopped."},
};

// In a Windows menu the & marks the next letter as the access key.
constexpr std::pair<TextId, std::string_view> kTexts[] = {
    {TextId::AboutMenuItem, "About VARO Pell Updater(&A)..."},
    {TextId::UpdateCompleted, "Version update completed."},
    {TextId::InProgress, "In Progress."},
    {TextId::ErrorCaption, "Error"},
    {TextId::ErasingFlash, "Erasing Flash memory."},
    {TextId::DataTransmit, "Data transmit  %d / %d "},
};

template <typename Id, std::size_t N>
std::string_view Find(const std::pair<Id, std::string_view> (&table)[N], Id id) {
    // The first match wins, so a second entry with the same id would never be seen.
    for (const auto& [key, text] : table) {
        if (key == id) {
            return text;
        }
    }
    // This view has a null data() pointer, so a caller must check for empty before using data() as
    // a C string or format.
    return {};
}

}  // namespace

// The enum type alone chooses the overload, and with it the table.
std::string_view LoadString(ErrorId id) {
    return Find(kErrorStrings, id);
}

std::string_view LoadString(TextId id) {
    return Find(kTexts, id);
}

}  // namespace ferd

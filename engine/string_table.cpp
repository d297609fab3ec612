// The string table. DataTransmit is a printf format with the acknowledged and total byte counts.
#include "engine/string_table.h"

#include <utility>

namespace ferd {
namespace {

constexpr std::pair<StringId, std::string_view> kStrings[] = {
    {StringId::AboutMenuItem, "About VARO Pell Updater(&A)..."},
    {StringId::TimeOutError1, "Time out error(1)"},
    {StringId::TimeOutError2, "Time out error(2)"},
    {StringId::TimeOutError3, "Time out error(3)"},
    {StringId::IllegalDevice, "Illegal device connected."},
    {StringId::SetUpdateMode, "Please set the Version update mode."},
    {StringId::TransferError, "Transfer error occurred."},
    {StringId::UpdateCompleted, "Version update completed."},
    {StringId::InProgress, "In Progress."},
    {StringId::CantOpenMidiIn, "Can't open MIDI In device."},
    {StringId::ErrorCaption, "Error"},
    {StringId::CantOpenMidiOut, "Can't open MIDI Out device."},
    {StringId::ErasingFlash, "Erasing Flash memory."},
    {StringId::DataTransmit, "Data transmit  %d / %d "},
    {StringId::BootStampUnreadable, "Can't read the flash memory of the device."},
    {StringId::CantStartUpdate, "Can't start the update."},
};

}  // namespace

std::string_view LoadString(StringId id) {
    for (const auto& [key, text] : kStrings) {
        if (key == id) {
            return text;
        }
    }
    return {};
}

}  // namespace ferd

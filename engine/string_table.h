// The texts that the window and the error boxes show, by their string ids.
#pragma once

#include <array>
#include <string_view>

namespace ferd {

enum class StringId : int {
    AboutMenuItem = 101,
    TimeOutError1 = 102,
    TimeOutError2 = 103,
    TimeOutError3 = 104,
    IllegalDevice = 105,
    SetUpdateMode = 106,
    TransferError = 107,
    UpdateCompleted = 108,
    InProgress = 109,
    CantOpenMidiIn = 110,
    ErrorCaption = 111,
    CantOpenMidiOut = 113,
    ErasingFlash = 114,
    DataTransmit = 115,
    BootStampUnreadable = 116,
    CantStartUpdate = 117,
};

// Every id above, for code that walks the table.
inline constexpr std::array kAllStringIds = {
    StringId::AboutMenuItem,   StringId::TimeOutError1,   StringId::TimeOutError2,
    StringId::TimeOutError3,   StringId::IllegalDevice,   StringId::SetUpdateMode,
    StringId::TransferError,   StringId::UpdateCompleted, StringId::InProgress,
    StringId::CantOpenMidiIn,  StringId::ErrorCaption,    StringId::CantOpenMidiOut,
    StringId::ErasingFlash,    StringId::DataTransmit,    StringId::BootStampUnreadable,
    StringId::CantStartUpdate,
};

// The text of an id; empty for an id that is not in the table.
[[nodiscard]] std::string_view LoadString(StringId id);

}  // namespace ferd

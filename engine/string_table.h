// The texts that the window, the error boxes and the command line show, by their string ids.
// Errors and other interface texts are separate enums, so that a switch over the errors with no
// default is checked by the compiler for every error.
#pragma once

#include <array>
#include <string_view>

namespace ferd {

// Texts of failures: error boxes in the window, the last line of the command line.
enum class ErrorId : int {
    TimeOutError1 = 102,
    TimeOutError2 = 103,
    TimeOutError3 = 104,
    IllegalDevice = 105,
    SetUpdateMode = 106,
    TransferError = 107,
    CantOpenMidiIn = 110,
    CantOpenMidiOut = 113,
    BootStampUnreadable = 116,
    CantStartUpdate = 117,
    DeviceDisconnected = 118,
    FlashUnverified = 119,
    StrangerConnected = 120,
    ServerStopped = 121,
};

// Every other text of the interface.
enum class TextId : int {
    AboutMenuItem = 101,
    UpdateCompleted = 108,
    InProgress = 109,
    ErrorCaption = 111,
    ErasingFlash = 114,
    DataTransmit = 115,
};

// Every id above, for code that walks the tables.
inline constexpr std::array kAllErrorIds = {
    ErrorId::TimeOutError1,     ErrorId::TimeOutError2,      ErrorId::TimeOutError3,
    ErrorId::IllegalDevice,     ErrorId::SetUpdateMode,      ErrorId::TransferError,
    ErrorId::CantOpenMidiIn,    ErrorId::CantOpenMidiOut,    ErrorId::BootStampUnreadable,
    ErrorId::CantStartUpdate,   ErrorId::DeviceDisconnected, ErrorId::FlashUnverified,
    ErrorId::StrangerConnected, ErrorId::ServerStopped,
};
inline constexpr std::array kAllTextIds = {
    TextId::AboutMenuItem, TextId::UpdateCompleted, TextId::InProgress,
    TextId::ErrorCaption,  TextId::ErasingFlash,    TextId::DataTransmit,
};

// The text of an id; empty for an id that is not in the table.
[[nodiscard]] std::string_view LoadString(ErrorId id);
[[nodiscard]] std::string_view LoadString(TextId id);

}  // namespace ferd

// The --version text shared by the programs.
#include "firmware/version_text.h"

#include "project_version.h"

namespace ferd {

std::string VersionText(std::string_view program, const CFirmwareSet& firmware) {
    std::string text(program);
    text += " ";
    text += kProjectVersion;
    text += "\nfirmware: " + firmware.SourceText() + ", version stamp \"" +
            firmware.VersionStamp() + "\", digest " + firmware.ShortDigest() + "\n";
    return text;
}

}  // namespace ferd

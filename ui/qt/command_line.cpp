/*
 * Builds the window program's own options and loads them into a parser. They come back by value in
 * one struct, so the caller can later query the parser with the same options that were registered.
 * The firmware option takes a value, DIR; the other two are plain flags that are either set or
 * not.
 */
#include "ui/qt/command_line.h"

namespace ferd {

WindowOptions MakeWindowOptions() {
    return {
        .version =
            QCommandLineOption(QStringLiteral("version"),
                               QStringLiteral("Print the version and the firmware, then end.")),
        .firmware = QCommandLineOption(
            QStringLiteral("firmware"),
            QStringLiteral("Start with the images <id>.bin of DIR instead of the built-in ones "
                           "(Firmware... in the window chooses another folder)."),
            QStringLiteral("DIR")),
        .allowPlaceholder = QCommandLineOption(
            QStringLiteral("allow-placeholder-firmware"),
            QStringLiteral("Write placeholder images all the same (for testing).")),
    };
}

void SetUpWindowParser(QCommandLineParser& parser, const WindowOptions& options) {
    parser.setApplicationDescription(QStringLiteral(
        "Rewrites the flash memory of a VARO Pell device over MIDI System Exclusive messages."));
    parser.addHelpOption();
    parser.addOptions(options.All());
}

}  // namespace ferd

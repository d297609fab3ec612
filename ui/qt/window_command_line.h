// The window's command line, read before any application object exists, so that --help,
// --version and a wrong option are answered without a display (no platform plugin is loaded).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace ferd {

struct WindowCommandLine {
    enum class Action {
        Run,      // open the window
        Help,     // print text on standard output, exit 0
        Version,  // print the version and the firmware, exit 0
        Refused,  // print text on standard error, exit 2
    };
    Action action = Action::Run;
    QString text;                           // Help: the help; Refused: what is wrong, what to do
    std::optional<QString> firmwareFolder;  // --firmware DIR
    bool allowPlaceholder = false;          // --allow-placeholder-firmware
};

// arguments as the process got them, the program first. Qt's own options (-platform NAME,
// -style NAME, ...) are accepted and left for the application object, which takes them from
// argv itself; --help-all lists them.
[[nodiscard]] WindowCommandLine ReadWindowCommandLine(const QStringList& arguments);

}  // namespace ferd

// FerdUpdator's command line: its own options (what --help prints and its man page names) and the
// reading of the arguments, which ends a run with status 2 on arguments it cannot read. Qt's own
// options (-platform NAME, ...) are taken by QApplication before.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QStringList>

namespace ferd {

struct WindowOptions {
    QCommandLineOption version;
    QCommandLineOption firmware;          // DIR: the images <id>.bin of a folder
    QCommandLineOption allowPlaceholder;  // write the built-in placeholder images all the same

    [[nodiscard]] QList<QCommandLineOption> All() const {
        return {version, firmware, allowPlaceholder};
    }
};

[[nodiscard]] WindowOptions MakeWindowOptions();

// The parser with the options and -h, --help and --help-all.
void SetUpWindowParser(QCommandLineParser& parser, const WindowOptions& options);

}  // namespace ferd

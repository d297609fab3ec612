// The window's options and Qt's own, parsed with QCommandLineParser alone: no application object.
#include "ui/qt/window_command_line.h"

#include "ui/qt/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace ferd {
namespace {

// Used in the help and the refusals, both written before any application object exists.
const QString kProgram = QStringLiteral("FerdUpdator");

// The options that QGuiApplication, QApplication and the X11 platform take from argv
// themselves; no value name: a switch.
struct QtOption {
    const char* name;
    const char* valueName;
    const char* description;
};
// An option of Qt's that is missing here would be refused as unknown before the application object
// could take it from argv. An entry's value name must be right too, since it decides whether the
// next argument is consumed.
constexpr QtOption kQtOptions[] = {
    {"platform", "platformName[:options]",
     "QPA plugin. See QGuiApplication documentation for available options for each plugin."},
    {"platformpluginpath", "path", "Path to the platform plugins."},
    {"platformtheme", "theme", "Platform theme."},
    {"plugin", "plugin", "Additional plugins to load, can be specified multiple times."},
    {"qwindowgeometry", "geometry",
     "Window geometry for the main window, using the X11-syntax, like 100x100+50+50."},
    {"qwindowicon", "icon", "Default window icon."},
    {"qwindowtitle", "title", "Title of the first window."},
    {"reverse", nullptr,
     "Sets the application's layout direction to Qt::RightToLeft (debugging helper)."},
    {"session", "session", "Restores the application from an earlier session."},
    {"qmljsdebugger", "value", "Activates the QML/JS debugger with a specified port."},
    {"style", "style", "The widget style, such as Fusion."},
    {"stylesheet", "file", "A style sheet for the whole application."},
    {"widgetcount", nullptr, "Prints how many widgets were left at the end (debugging helper)."},
    {"display", "display", "The X server to connect to (X11)."},
    {"geometry", "geometry", "As -qwindowgeometry (X11)."},
    {"title", "title", "As -qwindowtitle (X11)."},
    {"icon", "icon", "As -qwindowicon (X11)."},
    {"name", "name", "The application's resource name (X11)."},
    {"visual", "visual", "The X visual to use (X11)."},
    {"nograb", nullptr, "Never grab the mouse or the keyboard (X11, debugging helper)."},
    {"dograb", nullptr, "Grab the mouse and the keyboard even under a debugger (X11)."},
};

// withQtOptions: Qt's options are listed in the help too (--help-all); they are accepted always.
void AddOptions(QCommandLineParser& parser, const WindowOptions& options, bool withQtOptions) {
    // Qt takes "-platform NAME" as well as "--platform NAME".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The help options looked up later by name are not in the table below, so they have to be
    // registered by this call.
    SetUpWindowParser(parser, options);
    for (const QtOption& qt : kQtOptions) {
        // An empty value name makes a switch. With "-platform xcb" the value name makes the parser
        // consume "xcb"; as a switch it would leave "xcb" as a positional argument, which is
        // refused.
        QCommandLineOption option(
            QString::fromLatin1(qt.name), QString::fromLatin1(qt.description),
            qt.valueName != nullptr ? QString::fromLatin1(qt.valueName) : QString());
        if (!withQtOptions) {
            // Hidden options are still parsed, just left out of helpText().
            option.setFlags(QCommandLineOption::HiddenFromHelp);
        }
        parser.addOption(option);
    }
}

QString HelpText(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    // Without an application object Qt does not know the program's name.
    text.replace(QStringLiteral("<executable_name>"), kProgram);
    return text;
}

// The text ends with its own newline because the caller writes it with fputs, which adds none.
WindowCommandLine Refuse(const QString& what) {
    return {.action = WindowCommandLine::Action::Refused,
            .text = kProgram + QStringLiteral(": ") + what + QStringLiteral("\nRun ") + kProgram +
                    QStringLiteral(" --help for the options.\n"),
            .firmwareFolder = std::nullopt,
            .allowPlaceholder = false};
}

}  // namespace

// Errors are checked before the help and version switches, so "--help stray" is refused rather
// than answered with the help.
WindowCommandLine ReadWindowCommandLine(const QStringList& arguments) {
    const WindowOptions options = MakeWindowOptions();
    QCommandLineParser parser;
    AddOptions(parser, options, false);
    // parse() only records the error, where process() would print it and exit by itself. It skips
    // the first argument as the program's name.
    if (!parser.parse(arguments)) {
        return Refuse(parser.errorText());
    }
    if (!parser.positionalArguments().isEmpty()) {
        return Refuse(QStringLiteral("unexpected argument '%1'.")
                          .arg(parser.positionalArguments().constFirst()));
    }
    // Filled in before the switches are looked at, because Version needs the folder as well: the
    // caller loads that firmware to print it.
    WindowCommandLine line{
        .action = WindowCommandLine::Action::Run,
        .text = {},
        .firmwareFolder = parser.isSet(options.firmware)
                              ? std::optional<QString>(parser.value(options.firmware))
                              : std::nullopt,
        .allowPlaceholder = parser.isSet(options.allowPlaceholder)};
    // The wider help wins over the plain one, and both win over the version.
    if (parser.isSet(QStringLiteral("help-all"))) {
        // A second parser, since the first had Qt's options added as hidden. It parses nothing and
        // serves for its help text alone.
        QCommandLineParser all;
        AddOptions(all, options, true);
        line.action = WindowCommandLine::Action::Help;
        line.text = HelpText(all);
    } else if (parser.isSet(QStringLiteral("help"))) {
        line.action = WindowCommandLine::Action::Help;
        line.text = HelpText(parser);
    } else if (parser.isSet(options.version)) {
        // The text stays empty here: the caller composes it once the firmware is loaded, and that
        // can still fail.
        line.action = WindowCommandLine::Action::Version;
    }
    return line;
}

}  // namespace ferd

// Choosing the ports, running the engine with the reply pump, and turning Ctrl-C into an abort.
#include "cli/update_command.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <iostream>
#include <memory>
#include <ostream>
#include <thread>
#include <variant>
#include <vector>

#include "cli/cli_host.h"
#include "cli/json_reporter.h"
#include "cli/json_text.h"
#include "cli/plain_reporter.h"
#include "cli/port_choice.h"
#include "cli/terminal_reporter.h"
#include "engine/engine.h"
#include "engine/port_preselection.h"
#include "midi/reply_pump.h"
#include "platform/wake_fd.h"

namespace ferd::cli {
namespace {

template <typename Port>
std::vector<std::string> PortNames(const Port& port) {
    std::vector<std::string> names;
    for (int i = 0; i < port.GetDeviceCount(); ++i) {
        names.push_back(port.GetDeviceName(i));
    }
    return names;
}

std::string JsonPortList(const std::vector<std::string>& names) {
    std::string text = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i != 0 ? "," : "") + std::string(R"({"index":)") + std::to_string(i) +
                R"(,"name":)" + JsonString(names[i]) + "}";
    }
    return text + "]";
}

// The port given by arg, or the preselected one as the window's first copy would choose it.
std::variant<int, PortChoiceError> PickPort(const std::optional<std::string>& arg,
                                            const std::vector<std::string>& names,
                                            const char* direction, const char* flag) {
    if (arg) {
        return ChoosePort(*arg, names, direction);
    }
    const int preselected = PreselectPort(names, 1);
    if (preselected >= 0) {
        return preselected;
    }
    std::string preferred;
    for (const std::string& name : PreferredPortNames(1)) {
        preferred += (preferred.empty() ? "\"" : ", \"") + name + "\"";
    }
    return PortChoiceError{std::string("No MIDI ") + direction + " port has a preferred name (" +
                           preferred + "); choose one with " + flag + " NAME|INDEX. The " +
                           direction + " ports are:\n" + PortListing(names)};
}

std::unique_ptr<IProgressReporter> MakeReporter(const Options& options, std::ostream& out,
                                                std::ostream& err) {
    if (options.json) {
        return std::make_unique<CJsonReporter>(out);
    }
    if (&out == &std::cout && isatty(STDOUT_FILENO) != 0) {
        return std::make_unique<CTerminalReporter>(out, err);
    }
    return std::make_unique<CPlainReporter>(out, err);
}

// Ends a run that stopped before the engine started: the text on stderr, the outcome reported.
ExitCode Stop(IProgressReporter& reporter, std::ostream& err, ExitCode code,
              const std::string& text, bool json) {
    if (json) {
        reporter.Outcome(code, text);
    }
    err << text << (text.ends_with('\n') ? "" : "\n");
    return code;
}

}  // namespace

ExitCode ListPorts(const Options& options, CMidiInPort& in, CMidiOutPort& out,
                   std::ostream& stdOut) {
    const auto inputs = PortNames(in);
    const auto outputs = PortNames(out);
    if (options.json) {
        stdOut << R"({"inputs":)" << JsonPortList(inputs) << R"(,"outputs":)"
               << JsonPortList(outputs) << "}" << std::endl;
    } else {
        stdOut << "MIDI IN ports:\n"
               << PortListing(inputs) << "MIDI OUT ports:\n"
               << PortListing(outputs) << std::flush;
    }
    return ExitCode::Completed;
}

ExitCode RunUpdate(const Options& options, CMidiInPort& in, CMidiOutPort& out,
                   const sigset_t& signals, CEarlySignalExit& early, std::ostream& stdOut,
                   std::ostream& stdErr) {
    const auto reporter = MakeReporter(options, stdOut, stdErr);
    const auto outChoice = PickPort(options.out, PortNames(out), "OUT", "--out");
    if (const auto* error = std::get_if<PortChoiceError>(&outChoice)) {
        return Stop(*reporter, stdErr, ExitCode::PortNotOpened, error->message, options.json);
    }
    const auto inChoice = PickPort(options.in, PortNames(in), "IN", "--in");
    if (const auto* error = std::get_if<PortChoiceError>(&inChoice)) {
        return Stop(*reporter, stdErr, ExitCode::PortNotOpened, error->message, options.json);
    }

    std::unique_ptr<CTraceWriter> trace;
    if (options.trace) {
        trace = std::make_unique<CTraceWriter>(*options.trace);
        if (!trace->IsOpen()) {
            return Stop(*reporter, stdErr, ExitCode::Usage,
                        "Can't write the trace file \"" + *options.trace + "\".", options.json);
        }
    }

    if (!out.Open(std::get<int>(outChoice))) {
        return Stop(*reporter, stdErr, ExitCode::PortNotOpened,
                    std::string(LoadString(ErrorId::CantOpenMidiOut)), options.json);
    }
    if (!in.Open(std::get<int>(inChoice))) {
        out.Close();
        return Stop(*reporter, stdErr, ExitCode::PortNotOpened,
                    std::string(LoadString(ErrorId::CantOpenMidiIn)), options.json);
    }

    CSteadyClock clock;
    CCliHost host(out, in, *reporter, trace.get());
    CUpdateEngine engine(host, clock);
    CReplyPump pump;
    if (!pump.Start(in, [&engine] { engine.ProcessReplies(); })) {
        out.Close();
        in.Close();
        return Stop(*reporter, stdErr, ExitCode::Failed, "Can't start the reply dispatcher.",
                    options.json);
    }

    // One poll waits for the worker's end and for Ctrl-C or SIGTERM (blocked in every thread, so
    // they stay pending for the signalfd).
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    CWakeFd done;
    if (signalFd < 0 || !done.Valid()) {
        if (signalFd >= 0) {
            close(signalFd);
        }
        out.Close();
        in.Close();
        return Stop(*reporter, stdErr, ExitCode::Failed,
                    "Can't watch for Ctrl-C: the process has no file descriptors left.",
                    options.json);
    }
    early.Release();
    std::thread worker([&] {
        engine.RunUpdateSequence();
        done.Raise();
    });
    bool aborted = false;
    for (;;) {
        std::array<pollfd, 2> fds{{{done.Fd(), POLLIN, 0}, {signalFd, POLLIN, 0}}};
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            break;  // the poll itself failed: the join below waits for the end alone
        }
        if (fds[0].revents != 0) {
            break;
        }
        signalfd_siginfo info{};
        if (fds[1].revents == 0 || read(signalFd, &info, sizeof info) != sizeof info) {
            continue;
        }
        const int signal = static_cast<int>(info.ssi_signo);
        if (signal == SIGINT || signal == SIGTERM) {
            // As when the window closes: nothing more reaches the device, the worker ends quietly.
            // The abort comes first, so that a send that fails on the closed port is not told
            // as a port failure.
            aborted = true;
            engine.Abort();
            out.Close();
            in.Close();
            break;
        }
    }
    worker.join();
    close(signalFd);
    pump.Stop();
    out.Close();
    in.Close();

    ExitCode code = ExitCode::Failed;
    std::string text = "The update ended without a result.";
    if (aborted) {
        code = ExitCode::Aborted;
        text = "Update aborted.";
    } else if (const auto error = host.FirstError()) {
        code = ExitCodeFor(*error);
        text = std::string(LoadString(*error));
    } else if (host.Completed()) {
        code = ExitCode::Completed;
        text = std::string(LoadString(TextId::UpdateCompleted));
    }
    reporter->Outcome(code, text);
    if (options.json && code != ExitCode::Completed) {
        stdErr << text << std::endl;
    }
    return code;
}

}  // namespace ferd::cli

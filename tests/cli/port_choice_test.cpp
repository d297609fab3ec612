// Choosing ports by name, address or index, and the port list of --list.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <variant>

#include "cli/port_choice.h"
#include "cli/printable_text.h"
#include "cli/update_command.h"
#include "tests/support/loopback_services.h"

namespace ferd::cli {
namespace {

// Checks how a port argument is resolved to one port, and how the ports found are printed. The
// ChoosePort tests pass hand-built port lists and inspect the variant that comes back, either the
// port or an error message. The ListPortsTest tests register ports in an in-process service
// object, run ListPorts on it and compare what it wrote to string streams and the exit code it
// returned. Printable, which escapes control characters, is also checked directly on short
// strings.
TEST(PortChoice, ByExactNameThenAddressElseByIndex) {
    const auto raw = [](const char* name, int card) {
        return MidiPort{.name = name,
                        .backend = "ALSA",
                        .address = RawMidiAddress{.card = card, .device = 0, .subdevice = 0}};
    };
    const auto jack = [](const char* name, const char* port) {
        return MidiPort{.name = name,
                        .backend = "JACK",
                        .address = JackAddress{.port = port},
                        .server = "default"};
    };
    // The position in this vector is the index a user would type, so 0 to 4 are valid. Two names
    // are made to collide: "7" reads like an index, and "hw:1,0,0" is also the address of port 1,
    // so the results reveal which match is tried first.
    const std::vector<MidiPort> ports = {
        raw("Midi Through", 0),         raw("USB Audio Device", 1), jack("7", "seven:in"),
        jack("Synth", "Synth:midi_in"), jack("hw:1,0,0", "odd:in"),
    };
    struct Case {
        const char* arg;
        int expected;  // -1: an error
    };
    // "5" is one past the last index. "1x" and " 1" show that the whole argument must be a number,
    // "hw:1,0" that an address must be complete, and the lower-case name that case counts.
    const Case cases[] = {
        {"USB Audio Device", 1},
        {"Synth", 3},
        {"Synth:midi_in", 3},
        {"hw:0,0,0", 0},
        {"hw:1,0,0", 4},  // a name before an address
        {"seven:in", 2},
        {"0", 0},
        {"3", 3},
        {"7", 2},  // name before index
        {"5", -1},
        {"-1", -1},
        {"1x", -1},
        {"", -1},
        {"usb audio device", -1},
        {"hw:1,0", -1},
        {" 1", -1},
    };
    for (const Case& c : cases) {
        const auto choice = ChoosePort(c.arg, ports, "IN");
        if (c.expected >= 0) {
            // A fatal check, because std::get on the wrong alternative would throw in the next
            // statement.
            ASSERT_TRUE(std::holds_alternative<MidiPort>(choice)) << c.arg;
            EXPECT_EQ(std::get<MidiPort>(choice), ports[static_cast<std::size_t>(c.expected)])
                << c.arg;
        } else {
            ASSERT_TRUE(std::holds_alternative<PortChoiceError>(choice)) << c.arg;
            const std::string& message = std::get<PortChoiceError>(choice).message;
            // Expected for each refused argument, even the empty one, so the user can pick a
            // listed index from the message.
            EXPECT_NE(message.find("  1: USB Audio Device  (ALSA hw:1,0,0)\n"), std::string::npos)
                << "the error lists the ports with where they are";
            EXPECT_NE(message.find("  3: Synth  (JACK Synth:midi_in)\n"), std::string::npos);
        }
    }
}

TEST(PortChoice, EmptyListSaysSoAndWhatToCheck) {
    // "0" is the first index of any list that has ports, but here it must be refused.
    const auto choice = ChoosePort("0", {}, "OUT");
    ASSERT_TRUE(std::holds_alternative<PortChoiceError>(choice));
    const std::string& message = std::get<PortChoiceError>(choice).message;
    EXPECT_NE(message.find("(none)"), std::string::npos);
    EXPECT_NE(message.find("plugged in and powered"), std::string::npos);
    EXPECT_NE(message.find(NoPortsHint()), std::string::npos) << "and what to check";
}

}  // namespace
}  // namespace ferd::cli

namespace ferd::cli {
namespace {

// --list over in-process ports: names, backends and addresses, as text and as JSON.
class ListPortsTest : public ::testing::Test {
protected:
    // For listings that succeed. The checks are EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    std::string List(bool json) {
        std::ostringstream text;
        std::ostringstream errors;
        Options options;
        options.list = true;
        options.json = json;
        EXPECT_EQ(ListPorts(options, services, text, errors), ExitCode::Completed);
        EXPECT_EQ(errors.str(), "");
        return text.str();
    }
    // GoogleTest builds a new fixture for each test, so added ports and a set failure do not carry
    // over to the next one.
    std::shared_ptr<CLoopbackServices> services = std::make_shared<CLoopbackServices>();
};

// A listing that could not reach the JACK server lists what it reached, says why the rest is
// missing and what to do, and fails.
TEST_F(ListPortsTest, AJackServerThatDidNotAnswerIsToldAndFails) {
    (void)services->AddInput("USB Audio Device");
    services->SetListingFailure(MidiOpenFailure::ServerHung);
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        std::ostringstream text;
        std::ostringstream errors;
        Options options;
        options.list = true;
        options.json = json;
        // Called directly because List() expects success and an empty error stream.
        EXPECT_EQ(ListPorts(options, services, text, errors), ExitCode::PortNotOpened);
        EXPECT_NE(text.str().find("USB Audio Device"), std::string::npos) << text.str();
        EXPECT_NE(errors.str().find("Error: The JACK ports are not listed: the JACK server did "
                                    "not answer within 10 s."),
                  std::string::npos)
            << errors.str();
        EXPECT_NE(errors.str().find(MidiOpenFailureHint(MidiOpenFailure::ServerHung)),
                  std::string::npos)
            << errors.str();
        // In JSON mode the failure is told twice, on the error stream and inside the document,
        // which must still parse as a whole.
        if (json) {
            const auto list = nlohmann::json::parse(text.str());
            EXPECT_EQ(list["error"].value("error", ""), "jack-not-answering") << list;
            EXPECT_NE(list["error"]
                          .value("hint", "")
                          .find(MidiOpenFailureHint(MidiOpenFailure::ServerHung)),
                      std::string::npos);
        }
    }
}

TEST_F(ListPortsTest, TextAndJsonShowWhereEachPortIs) {
    // Each Add call returns the number that the listing shows as the address. Indexes count
    // separately for each direction, so both ports are 0.
    const int synth = services->AddOutput("Synth");
    const int device = services->AddInput("USB Audio Device");
    const std::string in = std::to_string(device);
    const std::string out = std::to_string(synth);
    EXPECT_EQ(List(false), "MIDI IN ports:\n  0: USB Audio Device  (loopback " + in +
                               ")\nMIDI OUT ports:\n  0: Synth  (loopback " + out + ")\n");
    // Compared as text, not parsed, so member order, the address being a string and the final
    // newline are all fixed.
    EXPECT_EQ(
        List(true),
        R"({"inputs":[{"index":0,"name":"USB Audio Device","backend":"loopback","address":")" + in +
            R"("}],"outputs":[{"index":0,"name":"Synth","backend":"loopback","address":")" + out +
            "\"}]}\n");
}

// A name that carries terminal control sequences (a JACK client can be named so) is shown
// escaped on the terminal, and as it is in JSON, whose own escapes are harmless.
TEST_F(ListPortsTest, ControlCharactersInNamesAreShownEscaped) {
    // The literal is split because a hex escape takes every hex digit that follows, so "31" would
    // join \x9B. The bytes C2 9B are the UTF-8 form of the control character U+009B.
    services->AddInput(
        "Evil\x1B]0;owned\x07\x1B[2J\xC2\x9B"
        "31m\x7F");
    const std::string text = List(false);
    EXPECT_NE(text.find("Evil\\x1B]0;owned\\x07\\x1B[2J\\u009B31m\\x7F"), std::string::npos)
        << text;
    for (const char control : {'\x1B', '\x07', '\x7F'}) {
        EXPECT_EQ(text.find(control), std::string::npos) << static_cast<int>(control);
    }
    EXPECT_EQ(text.find("\xC2\x9B"), std::string::npos);
    // The search ends before U+009B and DEL, which JSON does not require to be escaped.
    EXPECT_NE(List(true).find(R"(Evil\u001b]0;owned\u0007\u001b[2J)"), std::string::npos);
}

TEST(Printable, EscapesControlsAndKeepsEverythingElse) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // The em dash contains the bytes 80 and 94, which must not be taken for controls on their own.
    // U+0085 is a control, while U+00A0 lies just past that range (U+0080 to U+009F) and stays. A
    // lone C2 at the end has no second byte to look at and is kept.
    const Case cases[] = {
        {"USB Audio Device (2)", "USB Audio Device (2)"},
        {"tab\there", "tab\\x09here"},
        {"Caf\xC3\xA9 \xE2\x80\x94 ok", "Caf\xC3\xA9 \xE2\x80\x94 ok"},  // é and an em dash
        {"\xC2\x85next", "\\u0085next"},
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},
        {"end\xC2", "end\xC2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Printable(c.text), c.shown) << c.text;
    }
}

TEST_F(ListPortsTest, NoPortAtAllSaysWhatToCheck) {
    const std::string text = List(false);
    EXPECT_NE(text.find("MIDI IN ports:\n  (none)\nMIDI OUT ports:\n  (none)\n"),
              std::string::npos);
    EXPECT_NE(text.find(NoPortsHint()), std::string::npos);
}

}  // namespace
}  // namespace ferd::cli

// SHA256SUMS beside the images: read strictly as sha256sum writes it; a folder that holds one is
// loaded only when every image matches its line, and a refusal names every image at fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "firmware/checksum_list.h"
#include "firmware/firmware_set.h"
#include "firmware/image_table.h"
#include "firmware/version_text.h"
#include "tests/support/firmware_folder.h"

namespace ferd {
namespace {

namespace fs = std::filesystem;
using test::CFirmwareFolder;

// Lower-case digits, the form in which HexText gives a digest back, so the parsed value can be
// compared with this text directly.
const std::string kA(64, 'a');
// Upper and lower case digits are mixed on purpose: the parser must take both, and the expected
// text for 142.bin is the same digest in lower case.
const std::string kB = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789ABCDEF";
// Parse hands over just these two names, so a well-formed line for another file, such as README,
// is passed over and not refused.
const std::vector<std::string> kNames = {"129.bin", "142.bin"};

std::variant<ChecksumEntries, ChecksumListError> Parse(const std::string& text) {
    // The length comes from size(), not from a terminator, so a zero byte inside the text reaches
    // the parser. Callers pass temporary strings and read the result after those are gone, so the
    // result must not point into the text.
    return ParseChecksumList(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), kNames);
}

TEST(ChecksumList, ReadsTheLinesOfTheImagesAndSkipsOthers) {
    // Covers both separators, two spaces and a space with an asterisk, and both line ends: the
    // carriage return must not become part of the name 142.bin.
    const auto parsed = Parse(kA + "  129.bin\n" + kB + " *142.bin\r\n" + kA + "  README\n");
    // The streamed message is evaluated when the assertion fails and not otherwise; std::get for
    // the error would throw on a good result.
    ASSERT_TRUE(std::holds_alternative<ChecksumEntries>(parsed))
        << std::get<ChecksumListError>(parsed).reason;
    const auto& entries = std::get<ChecksumEntries>(parsed);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(HexText(entries.at("129.bin")), kA);
    EXPECT_EQ(HexText(entries.at("142.bin")),
              "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    // No newline after the last line, as an editor may leave it.
    EXPECT_TRUE(std::holds_alternative<ChecksumEntries>(Parse(kA + "  129.bin")));
    // A name is matched whole: a path, or the name with more after it, is another file.
    const auto others =
        Parse(kA + "  ./129.bin\n" + kA + "  129.bin.old\n" + kA + "  /x/129.bin\n");
    ASSERT_TRUE(std::holds_alternative<ChecksumEntries>(others));
    // A list with no line for a wanted image still parses. The missing line is refused later, when
    // a folder is loaded.
    EXPECT_TRUE(std::get<ChecksumEntries>(others).empty());
}

TEST(ChecksumList, RefusesALineOutOfFormOrAnImageNamedTwice) {
    struct Case {
        const char* name;
        std::string text;
        // Counted from 1; 0 stands for a fault of the text as a whole, such as its size or a zero
        // byte.
        std::size_t line;
        std::string reason;
    };
    const std::string form = "is not \"<64 hex digits>  <file name>\"";
    const std::vector<Case> cases = {
        {"a digest one digit short", kA.substr(1) + "  129.bin\n", 1, form},
        {"a digit that is not hex", "g" + kA.substr(1) + "  129.bin\n", 1, form},
        {"one space only", kA + " 129.bin\n", 1, form},
        {"a tab", kA + "\t129.bin\n", 1, form},
        {"no name", kA + "  \n", 1, form},
        {"an empty line", kA + "  129.bin\n\n", 2, form},
        {"BSD's tagged form", "SHA256 (129.bin) = " + kA + "\n", 1, form},
        {"the same image twice", kA + "  129.bin\n" + kB + "  129.bin\n", 2,
         "line 2 names 129.bin a second time"},
        {"a zero byte", kA + "  129.bin\n" + std::string(1, '\0'), 0, "zero byte"},
        {"too large", std::string(kChecksumListLimit + 1, 'x'), 0, "more than a checksum list's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = Parse(c.text);
        ASSERT_TRUE(std::holds_alternative<ChecksumListError>(parsed));
        const auto& error = std::get<ChecksumListError>(parsed);
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.reason.find(c.reason), std::string::npos) << error.reason;
    }
}

// What sha256sum itself writes for the folder's images, in the folder.
bool WriteSha256Sums(const CFirmwareFolder& folder) {
    // Runs inside the folder so that the list holds bare names; a name with a path in front would
    // count as another file. If cd fails, && keeps the list from being written elsewhere.
    const std::string command = "cd '" + folder.Path().string() +
                                "' && sha256sum 129.bin 133.bin 135.bin 136.bin 139.bin 142.bin "
                                "> SHA256SUMS";
    return std::system(command.c_str()) == 0;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Stream buffer iterators keep spaces and newlines, which the caller's offsets into the list
    // depend on.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& file, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // caller loads the folder.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

TEST(FirmwareFolderChecksums, AMatchingListIsCheckedAndSaidSo) {
    const CFirmwareFolder folder(21);
    ASSERT_TRUE(WriteSha256Sums(folder));
    FirmwareLoadResult loaded = CFirmwareSet::LoadFolder(folder.Path());
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const CFirmwareSet>>(loaded))
        << std::get<FirmwareLoadError>(loaded).Message();
    // A reference into the set that loaded owns, so loaded must outlive it.
    const auto& set = *std::get<std::shared_ptr<const CFirmwareSet>>(loaded);
    EXPECT_EQ(set.Check(), FirmwareCheck::Checked);
    EXPECT_EQ(set.SourceText(),
              "folder " + folder.Path().string() + " (checked against its SHA256SUMS)");
    EXPECT_NE(VersionText("ferdupdate", set).find("(checked against its SHA256SUMS)"),
              std::string::npos)
        << VersionText("ferdupdate", set);
    EXPECT_EQ(CFirmwareSet::BuiltIn()->Check(), FirmwareCheck::BuiltIn);
}

TEST(FirmwareFolderChecksums, AMismatchOrAMissingLineRefusesTheFolderNamingEachImage) {
    CFirmwareFolder folder(22);
    // The list has to be written before the image changes; written afterwards, it would hold the
    // new digest and match.
    ASSERT_TRUE(WriteSha256Sums(folder));
    // One changed byte in 136.bin; 139.bin's line removed.
    std::vector<std::uint8_t> changed = folder.Image(136);
    // Flipping one bit leaves the image's size as it was, so the digest is what gives the change
    // away.
    changed[1000] ^= 0x01;
    folder.Write(136, changed);
    std::string list = ReadAll(folder.Path() / "SHA256SUMS");
    const std::size_t line = list.find("  139.bin\n");
    ASSERT_NE(line, std::string::npos);
    // The match starts at the two spaces, and the digest is the 64 characters before them. The
    // other 10 are two spaces, seven characters of name and the newline. A remnant would make the
    // list out of form, a different error.
    list.erase(line - 64, 64 + 10);
    WriteAll(folder.Path() / "SHA256SUMS", list);

    FirmwareLoadResult loaded = CFirmwareSet::LoadFolder(folder.Path());
    ASSERT_TRUE(std::holds_alternative<FirmwareLoadError>(loaded));
    const FirmwareLoadError& error = std::get<FirmwareLoadError>(loaded);
    // The first image at fault fills the error itself and further ones go to moreFiles, while
    // Message() tells of both.
    EXPECT_EQ(error.kind, FirmwareLoadError::Kind::ChecksumMismatch);
    EXPECT_EQ(error.path, folder.File(136));
    ASSERT_EQ(error.moreFiles.size(), 1u);
    EXPECT_EQ(error.moreFiles[0].kind, FirmwareLoadError::Kind::NoChecksum);
    EXPECT_EQ(error.moreFiles[0].path, folder.File(139));
    const std::string message = error.Message();
    EXPECT_NE(message.find("Firmware image \"" + folder.File(136).string() +
                           "\" does not match the folder's SHA256SUMS (its SHA-256 is "),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("Firmware image \"" + folder.File(139).string() +
                           "\" has no line in the folder's SHA256SUMS"),
              std::string::npos)
        << message;
}

TEST(FirmwareFolderChecksums, AListThatCannotBeReadRefusesTheFolder) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string inMessage;
    };
    // The oversized text is one byte over the limit and also out of form; the size is what must be
    // reported.
    const std::vector<Case> cases = {
        {"out of form", [](const fs::path& p) { WriteAll(p, "not a checksum list\n"); },
         "line 1 is not"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "it is a folder"},
        {"too large",
         [](const fs::path& p) { WriteAll(p, std::string(kChecksumListLimit + 1, 'x')); },
         "more than a checksum list's 65536"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that no list is left over from the one before.
        const CFirmwareFolder folder(23);
        const fs::path list = folder.Path() / "SHA256SUMS";
        c.make(list);
        FirmwareLoadResult loaded = CFirmwareSet::LoadFolder(folder.Path());
        ASSERT_TRUE(std::holds_alternative<FirmwareLoadError>(loaded));
        const FirmwareLoadError& error = std::get<FirmwareLoadError>(loaded);
        EXPECT_EQ(error.kind, FirmwareLoadError::Kind::ChecksumList);
        // The path is the list's own, not an image's, since no image can be judged without a
        // usable list.
        EXPECT_EQ(error.path, list);
        EXPECT_NE(error.Message().find("Checksum list \"" + list.string() + "\" cannot be used ("),
                  std::string::npos)
            << error.Message();
        EXPECT_NE(error.Message().find(c.inMessage), std::string::npos) << error.Message();
    }
}

}  // namespace
}  // namespace ferd

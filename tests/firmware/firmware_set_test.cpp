// Firmware sets read from a folder: six files of exact sizes load with their digests; any other
// folder is refused with a message that names the file and the sizes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "firmware/firmware_set.h"
#include "firmware/flash_plan.h"
#include "tests/support/firmware_folder.h"

namespace ferd {
namespace {

namespace fs = std::filesystem;
using test::CFirmwareFolder;

// Checks the folder loader by building real firmware folders on disk, loading them and looking at
// which alternative of the result comes back: a set, or an error. The accepting test compares the
// set with the bytes the folder helper holds and with digests from an outside tool, while the
// refusing tests damage a good folder first and compare the error's kind, path and wording. A last
// test swaps placeholder images in and checks that the set is flagged. Each folder must be in its
// final state before the load, and the reference to a set stays good only while the load result
// that owns it lives.
std::string DigestHex(const std::optional<Sha256Digest>& digest) {
    return digest ? HexText(*digest) : "none";
}

// What sha256sum says of file: an outside opinion on the digest.
std::string Sha256Sum(const fs::path& file) {
    // The quotes keep a path with spaces together as one shell argument.
    const std::string command = "sha256sum '" + file.string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "no sha256sum";
    }
    // A SHA-256 digest is 32 bytes, so 64 hex digits; the file name that follows them in the
    // tool's output is left unread. If the command prints nothing, the result is an empty string,
    // which matches no digest, so the comparison fails rather than passes.
    char hex[65] = {};
    const std::size_t read = std::fread(hex, 1, 64, pipe);
    ::pclose(pipe);
    return std::string(hex, read);
}

TEST(Sha256, KnownVectors) {
    const std::string abc = "abc";
    EXPECT_EQ(
        DigestHex(Sha256(std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()))),
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A message of no bytes still has a digest of its own, so an empty span must give this value
    // and not an error.
    EXPECT_EQ(DigestHex(Sha256({})),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(FirmwareFolder, LoadsSixImagesOfTheirExactSizes) {
    const CFirmwareFolder folder(3);
    FirmwareLoadResult loaded = CFirmwareSet::LoadFolder(folder.Path());
    // The assertion leaves the test on failure, so the std::get below cannot throw. The error is
    // fetched for the message only when the assertion fails, which is when the variant holds one.
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const CFirmwareSet>>(loaded))
        << std::get<FirmwareLoadError>(loaded).Message();
    const CFirmwareSet& set = *std::get<std::shared_ptr<const CFirmwareSet>>(loaded);

    EXPECT_EQ(set.Source(), FirmwareSource::Folder);
    EXPECT_FALSE(set.IsPlaceholder());
    EXPECT_EQ(set.FolderPath(), folder.Path());
    EXPECT_EQ(set.Check(), FirmwareCheck::Unchecked);
    EXPECT_EQ(set.SourceText(), "folder " + folder.Path().string() + " (unchecked: no SHA256SUMS)");
    for (const ImageInfo& info : kImageInfos) {
        SCOPED_TRACE(info.id);
        const auto image = set.Find(info.id);
        ASSERT_TRUE(image.has_value());
        const std::vector<std::uint8_t>& written = folder.Image(info.id);
        // With both ends of both ranges given, a difference in length fails as well as a
        // difference in bytes.
        EXPECT_TRUE(std::equal(image->begin(), image->end(), written.begin(), written.end()));
        // The tool reads the file on disk while the set hashes what it loaded, so a mistake in our
        // own hashing cannot agree with itself.
        EXPECT_EQ(DigestHex(set.ImageDigest(info.id)), Sha256Sum(folder.File(info.id)));
    }
    // 130 lies between ids in use but is not in the image table; both lookups must answer with
    // nothing.
    EXPECT_FALSE(set.Find(130).has_value());
    EXPECT_FALSE(set.ImageDigest(130).has_value());

    // The stamp is the boot image's last bytes; unprintable ones show as dots.
    const std::vector<std::uint8_t>& boot = folder.Image(kBootStampImageId);
    const auto stamp = set.BootStamp();
    EXPECT_TRUE(std::equal(stamp.begin(), stamp.end(), boot.end() - kBootStampLength, boot.end()));
    ASSERT_EQ(set.VersionStamp().size(), kBootStampLength);
    for (std::size_t i = 0; i < kBootStampLength; ++i) {
        const std::uint8_t byte = stamp[i];
        // Printable ASCII runs from 0x20 to 0x7E: 0x41 stays "A", while 0x1F and 0x7F each become
        // a dot. One character per byte keeps the text as long as the stamp.
        EXPECT_EQ(set.VersionStamp()[i], byte >= 0x20 && byte < 0x7F ? char(byte) : '.');
    }

    // The short digest tells sets apart.
    EXPECT_EQ(set.ShortDigest().size(), 16u);
    EXPECT_NE(set.ShortDigest(), CFirmwareSet::BuiltIn()->ShortDigest());
    const CFirmwareFolder other(4);
    FirmwareLoadResult second = CFirmwareSet::LoadFolder(other.Path());
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const CFirmwareSet>>(second));
    EXPECT_NE(set.ShortDigest(),
              std::get<std::shared_ptr<const CFirmwareSet>>(second)->ShortDigest());
}

TEST(FirmwareFolder, RefusesWhatIsNotSixImagesOfTheirSizes) {
    using Kind = FirmwareLoadError::Kind;
    // One way to spoil a good folder, and the error it must lead to.
    struct Case {
        const char* name;
        // Spoils the folder; returns the path to load.
        std::function<fs::path(CFirmwareFolder&)> spoil;
        Kind kind;
        int id;  // the file at fault; 0 when the folder itself is
        std::vector<std::string> inMessage;
    };
    // Clears an image's name so that something else can take it; creating a link or FIFO over an
    // existing file would fail.
    const auto remove = [](CFirmwareFolder& folder, int id) { fs::remove(folder.File(id)); };
    const std::vector<Case> cases = {
        {"one byte short",
         [](CFirmwareFolder& f) {
             f.Write(129, std::vector<std::uint8_t>(540059));
             return f.Path();
         },
         Kind::WrongSize,
         129,
         {"has 540059 bytes", "expected exactly 540060 bytes"}},
        {"one byte long",
         [](CFirmwareFolder& f) {
             f.Write(139, std::vector<std::uint8_t>(4097));
             return f.Path();
         },
         Kind::WrongSize,
         139,
         {"has 4097 bytes", "expected exactly 4096 bytes"}},
        {"empty",
         [](CFirmwareFolder& f) {
             // The file is there but holds nothing, so it counts as a wrong size and not as
             // missing.
             f.Write(142, {});
             return f.Path();
         },
         Kind::WrongSize,
         142,
         {"has 0 bytes", "expected exactly 143360 bytes"}},
        {"missing",
         [&](CFirmwareFolder& f) {
             remove(f, 136);
             return f.Path();
         },
         Kind::Missing,
         136,
         {"is missing", "6434816 bytes", "found none"}},
        {"a folder of the image's name",
         [&](CFirmwareFolder& f) {
             remove(f, 135);
             fs::create_directory(f.File(135));
             return f.Path();
         },
         Kind::Unreadable,
         135,
         {"cannot be read (it is a folder)", "36864 bytes"}},
        {"a dangling link",
         [&](CFirmwareFolder& f) {
             remove(f, 133);
             // The link itself exists and only its target does not, so the kind is Unreadable,
             // although the system's reason reads like that of a missing file.
             fs::create_symlink(f.Path() / "gone.bin", f.File(133));
             return f.Path();
         },
         Kind::Unreadable,
         133,
         {"cannot be read (No such file or directory)", "229376 bytes"}},
        // A FIFO would block a plain open forever.
        {"a FIFO",
         [&](CFirmwareFolder& f) {
             remove(f, 139);
             ::mkfifo(f.File(139).c_str(), 0600);
             return f.Path();
         },
         Kind::Unreadable,
         139,
         {"cannot be read (it is not a regular file)", "4096 bytes"}},
        {"a file instead of a folder",
         [](CFirmwareFolder& f) { return f.File(129); },
         Kind::NotAFolder,
         0,
         {"cannot be used (it is not a folder)", "129.bin, 133.bin"}},
        {"no such folder",
         [](CFirmwareFolder& f) { return f.Path() / "nothing"; },
         Kind::NotAFolder,
         0,
         {"cannot be used (No such file or directory)", "and 142.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so that one case's damage cannot show up in the next.
        CFirmwareFolder folder(5);
        const fs::path path = c.spoil(folder);
        FirmwareLoadResult loaded = CFirmwareSet::LoadFolder(path);
        ASSERT_TRUE(std::holds_alternative<FirmwareLoadError>(loaded));
        const FirmwareLoadError& error = std::get<FirmwareLoadError>(loaded);
        EXPECT_EQ(error.kind, c.kind);
        // For a fault of the folder itself the error names the path given to the loader, which in
        // these cases is not folder.Path().
        const fs::path atFault = c.id == 0 ? path : folder.File(c.id);
        EXPECT_EQ(error.path, atFault);
        const std::string message = error.Message();
        EXPECT_NE(message.find("\"" + atFault.string() + "\""), std::string::npos) << message;
        for (const std::string& part : c.inMessage) {
            EXPECT_NE(message.find(part), std::string::npos) << message;
        }
    }
}

// Every file at fault in one message, in the image table's order, so that one look mends them all.
TEST(FirmwareFolder, NamesEveryFileAtFaultNotOnlyTheFirst) {
    CFirmwareFolder folder(6);
    folder.Write(129, std::vector<std::uint8_t>(10));
    fs::remove(folder.File(136));
    fs::remove(folder.File(139));
    fs::create_directory(folder.File(139));
    FirmwareLoadResult loaded = CFirmwareSet::LoadFolder(folder.Path());
    ASSERT_TRUE(std::holds_alternative<FirmwareLoadError>(loaded));
    const FirmwareLoadError& error = std::get<FirmwareLoadError>(loaded);
    // The error's own kind and path describe the first fault in table order, here 129; the other
    // two go to moreFiles, so three faults give a size of 2.
    EXPECT_EQ(error.kind, FirmwareLoadError::Kind::WrongSize);
    EXPECT_EQ(error.path, folder.File(129));
    // Asserted, not just expected, because the indexing below needs both entries.
    ASSERT_EQ(error.moreFiles.size(), 2u);
    EXPECT_EQ(error.moreFiles[0].path, folder.File(136));
    EXPECT_EQ(error.moreFiles[1].path, folder.File(139));
    // The whole text is compared: one sentence per file, joined by line breaks, with none after
    // the last.
    EXPECT_EQ(error.Message(),
              "Firmware image \"" + folder.File(129).string() +
                  "\" has 10 bytes, expected exactly 540060 bytes.\n"
                  "Firmware image \"" +
                  folder.File(136).string() +
                  "\" is missing: expected a file of 6434816 bytes, found none.\n"
                  "Firmware image \"" +
                  folder.File(139).string() +
                  "\" cannot be read (it is a folder): expected a readable file of 4096 bytes.");
}

// The build's own placeholder images copied into a folder are placeholders still: one of them
// among real images is enough to make the set unfit for a device.
TEST(FirmwareFolder, CopiesOfThePlaceholderImagesAreKnownAsPlaceholders) {
    struct Case {
        const char* name;
        std::vector<int> placeholders;  // the ids whose file is this build's placeholder image
        bool placeholder;
    };
    const Case cases[] = {
        {"all six", {129, 133, 135, 136, 139, 142}, true},
        {"only the boot image", {142}, true},
        {"only the largest", {136}, true},
        {"none", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFirmwareFolder folder(8);
        // Only the listed files are replaced; an empty list leaves the folder as the helper made
        // it.
        for (const int id : c.placeholders) {
            folder.WritePlaceholder(id);
        }
        FirmwareLoadResult loaded = CFirmwareSet::LoadFolder(folder.Path());
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const CFirmwareSet>>(loaded));
        const CFirmwareSet& set = *std::get<std::shared_ptr<const CFirmwareSet>>(loaded);
        EXPECT_EQ(set.IsPlaceholder(), c.placeholder);
        EXPECT_EQ(set.Source(), FirmwareSource::Folder);
        // The digests can agree only when all six files are the built-in ones, and a build whose
        // own images are not placeholders has nothing to compare here.
        if (c.placeholders.size() == kImageInfos.size() &&
            CFirmwareSet::BuiltIn()->IsPlaceholder()) {
            EXPECT_EQ(set.ShortDigest(), CFirmwareSet::BuiltIn()->ShortDigest());
        }
    }
}

}  // namespace
}  // namespace ferd

// Temporary firmware folders of random images.
#include "tests/support/firmware_folder.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

#include "firmware/image_table.h"

namespace ferd::test {
namespace {

// A new folder of a random name in the temporary folder: creating it fails when the name is
// there already, so two tests never share one (mkdtemp's way, on every system).
std::filesystem::path MakeUniqueFolder() {
    constexpr int kTries = 100;
    std::random_device entropy;
    for (int i = 0; i < kTries; ++i) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() / ("ferd-firmware-" + std::to_string(entropy()));
        std::error_code error;
        // With an error code the call returns false both for a name already taken and for a real
        // failure, so either one leads to another random name. The limit of tries keeps a folder
        // that cannot be written to from looping forever.
        if (std::filesystem::create_directory(candidate, error)) {
            return candidate;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

}  // namespace

CFirmwareFolder::CFirmwareFolder(std::uint32_t seed) {
    m_Path = MakeUniqueFolder();
    // The standard fixes the output of mt19937, so the same seed gives the same images on each
    // platform, as long as kImageInfos keeps its order and sizes.
    std::mt19937 random(seed);
    for (const ImageInfo& info : kImageInfos) {
        std::vector<std::uint8_t> bytes(info.size);
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            const auto word = static_cast<std::uint32_t>(random());
            // Each word fills four bytes, lowest first: 0x11223344 becomes 44 33 22 11. The second
            // bound covers sizes that are not a multiple of four; with 6 bytes the second word
            // supplies only two.
            for (std::size_t k = 0; k < 4 && i + k < bytes.size(); ++k) {
                bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
            }
        }
        Write(info.id, bytes);
    }
}

CFirmwareFolder::~CFirmwareFolder() {
    // The error code overload is used because a destructor must not let an exception out.
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
}

std::filesystem::path CFirmwareFolder::File(int id) const {
    return m_Path / (std::to_string(id) + ".bin");
}

void CFirmwareFolder::Write(int id, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(File(id), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state, so this one check after the
    // flush covers them all. m_Images is updated only afterwards and keeps matching what was
    // written.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + File(id).string());
    }
    m_Images[id] = bytes;
}

void CFirmwareFolder::WritePlaceholder(int id) {
    const std::filesystem::path file =
        std::filesystem::path(FERD_PLACEHOLDER_IMAGE_DIR) / (std::to_string(id) + ".bin");
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    // Reading through the buffer iterators does not set the stream's end-of-file state, so a
    // failed stream here points to the open. An empty file is refused as well.
    if (!in || bytes.empty()) {
        throw std::runtime_error("cannot read " + file.string());
    }
    Write(id, bytes);
}

}  // namespace ferd::test

// libFuzzer target: the input decides the firmware folder (there, missing, or a file) and for each
// of the six images whether its file is missing, of the exact size, a size off by some bytes, a
// folder or a FIFO, and its first bytes. The loader must accept exactly the folders whose six
// files have their exact sizes, keep their bytes, and otherwise name the first file at fault.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "firmware/firmware_set.h"
#include "tests/fuzz/firmware_folder_input.h"

namespace {

namespace fs = std::filesystem;
using ferd::CFirmwareSet;
using ferd::FirmwareLoadError;
using ferd::fuzz::FileMode;
using ferd::fuzz::FolderMode;

// A scratch folder for the whole run, removed at exit.
class CScratch {
public:
    CScratch() {
        std::string pattern = (fs::temp_directory_path() / "ferd-fuzz-folder-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        m_Root = pattern;
    }
    ~CScratch() {
        std::error_code ignored;
        fs::remove_all(m_Root, ignored);
    }
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;
    [[nodiscard]] const fs::path& Root() const { return m_Root; }

private:
    fs::path m_Root;
};

void WriteImageFile(const fs::path& file, std::uint64_t size,
                    const std::vector<std::uint8_t>& head) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::abort();
    }
    const std::size_t n = std::min<std::size_t>(head.size(), size);
    // The rest stays a hole: a sparse file costs no writing, and reads back as zeros.
    if (::write(fd, head.data(), n) != static_cast<ssize_t>(n) ||
        ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        std::abort();
    }
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const CScratch scratch;
    const ferd::fuzz::FolderInput input = ferd::fuzz::ReadFolderInput({data, size});
    const fs::path folder = scratch.Root() / "set";
    std::error_code ignored;
    fs::remove_all(folder, ignored);

    // What the loader must answer: the folder's own fault, else the first image not of its size
    // and, after it, every other one.
    std::optional<FirmwareLoadError::Kind> fault;
    std::size_t faults = 0;
    fs::path faultPath = folder;
    std::uint64_t foundSize = 0;
    if (input.folder == FolderMode::Missing) {
        fault = FirmwareLoadError::Kind::NotAFolder;
    } else if (input.folder == FolderMode::File) {
        WriteImageFile(folder, 4, {});
        fault = FirmwareLoadError::Kind::NotAFolder;
    } else {
        fs::create_directory(folder);
        for (std::size_t i = 0; i < ferd::kImageInfos.size(); ++i) {
            const ferd::fuzz::ImageFile& image = input.images[i];
            const fs::path file = folder / (std::to_string(ferd::kImageInfos[i].id) + ".bin");
            std::optional<FirmwareLoadError::Kind> kind;
            switch (image.mode) {
                case FileMode::Missing:
                    kind = FirmwareLoadError::Kind::Missing;
                    break;
                case FileMode::Folder:
                    fs::create_directory(file);
                    kind = FirmwareLoadError::Kind::Unreadable;
                    break;
                case FileMode::Fifo:
                    if (::mkfifo(file.c_str(), 0644) != 0) {
                        std::abort();
                    }
                    kind = FirmwareLoadError::Kind::Unreadable;
                    break;
                case FileMode::Sized:
                    WriteImageFile(file, image.size, image.head);
                    if (image.size != ferd::kImageInfos[i].size) {
                        kind = FirmwareLoadError::Kind::WrongSize;
                    }
                    break;
            }
            if (kind && !fault) {
                fault = kind;
                faultPath = file;
                foundSize = image.size;
            }
            faults += kind ? 1 : 0;
        }
    }

    const ferd::FirmwareLoadResult result = CFirmwareSet::LoadFolder(folder);
    if (const auto* error = std::get_if<FirmwareLoadError>(&result)) {
        if (!fault || error->kind != *fault || error->path != faultPath ||
            (*fault == FirmwareLoadError::Kind::WrongSize && error->foundSize != foundSize) ||
            (faults > 0 && error->moreFiles.size() + 1 != faults) || error->Message().empty()) {
            __builtin_trap();
        }
        return 0;
    }
    if (fault) {
        __builtin_trap();  // a folder with a fault was taken
    }
    const auto& set = std::get<std::shared_ptr<const CFirmwareSet>>(result);
    for (std::size_t i = 0; i < ferd::kImageInfos.size(); ++i) {
        const auto bytes = set->Find(ferd::kImageInfos[i].id);
        const std::vector<std::uint8_t>& head = input.images[i].head;
        if (!bytes || bytes->size() != ferd::kImageInfos[i].size ||
            !std::equal(head.begin(), head.end(), bytes->begin()) || bytes->back() != 0 ||
            !set->ImageDigest(ferd::kImageInfos[i].id)) {
            __builtin_trap();
        }
    }
    if (set->Source() != ferd::FirmwareSource::Folder || set->FolderPath() != folder) {
        __builtin_trap();
    }
    return 0;
}

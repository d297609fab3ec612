// A firmware folder for tests: a fresh temporary folder holding the six <id>.bin images of the
// right sizes with random contents, removed again when the object goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

namespace ferd::test {

class CFirmwareFolder {
public:
    // seed picks the contents; every image differs from the built-in ones.
    explicit CFirmwareFolder(std::uint32_t seed = 1);
    ~CFirmwareFolder();
    CFirmwareFolder(const CFirmwareFolder&) = delete;
    CFirmwareFolder& operator=(const CFirmwareFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return m_Path; }
    [[nodiscard]] std::filesystem::path File(int id) const;
    // The bytes written for image id.
    [[nodiscard]] const std::vector<std::uint8_t>& Image(int id) const { return m_Images.at(id); }
    // Replaces the file of image id with bytes (any size).
    void Write(int id, const std::vector<std::uint8_t>& bytes);
    // Replaces the file of image id with a copy of this build's placeholder image id.
    void WritePlaceholder(int id);

private:
    std::filesystem::path m_Path;
    std::map<int, std::vector<std::uint8_t>> m_Images;
};

}  // namespace ferd::test

// CUniqueFd: one owned file descriptor, closed when the object goes.
#pragma once

#include <unistd.h>

#include <utility>

namespace ferd {

class CUniqueFd {
public:
    CUniqueFd() = default;
    explicit CUniqueFd(int fd) : m_nFd(fd) {}
    ~CUniqueFd() { Reset(); }
    CUniqueFd(CUniqueFd&& other) noexcept : m_nFd(std::exchange(other.m_nFd, -1)) {}
    CUniqueFd& operator=(CUniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            m_nFd = std::exchange(other.m_nFd, -1);
        }
        return *this;
    }
    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;

    [[nodiscard]] int Get() const { return m_nFd; }
    [[nodiscard]] bool Valid() const { return m_nFd >= 0; }
    // Hands the descriptor over to the caller, who closes it.
    [[nodiscard]] int Release() { return std::exchange(m_nFd, -1); }
    void Reset() {
        if (m_nFd >= 0) {
            ::close(m_nFd);
        }
        m_nFd = -1;
    }

private:
    int m_nFd = -1;
};

}  // namespace ferd

// Every time limit, pause and retry count of an update, named once.
#pragma once

#include <chrono>
#include <cstdint>

namespace ferd::limits {

using std::chrono::milliseconds;

inline constexpr milliseconds kIdentityWait{30000};
inline constexpr milliseconds kBeginWait{30000};
inline constexpr milliseconds kFinishWait{30000};
inline constexpr milliseconds kPauseAfterBegin{500};
inline constexpr milliseconds kBootStampWait{60000};
inline constexpr milliseconds kEraseWait{60000};
inline constexpr milliseconds kBlockWait{1000};
inline constexpr milliseconds kRetryPause{100};
inline constexpr int kMaxEraseRequests = 7;
inline constexpr int kMaxBlockSends = 32;
inline constexpr std::uint32_t kBlockSize = 4096;
inline constexpr std::int32_t kEraseProgressMax = 10;

}  // namespace ferd::limits

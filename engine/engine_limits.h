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
// Requests that may go out again are sent again after this long without an answer, within their
// wait: the identity and read requests change nothing on the device, and erasing an erased
// region again is harmless (longer than a device's own erase takes).
inline constexpr milliseconds kIdentitySilence{3000};
inline constexpr milliseconds kReadSilence{3000};
inline constexpr milliseconds kEraseSilence{20000};
inline constexpr milliseconds kBlockWait{1000};
inline constexpr milliseconds kRetryPause{100};
// How long an answer may still come through the input once the device's leaving was told.
inline constexpr milliseconds kGoneAnswerGrace{250};
inline constexpr int kMaxEraseRequests = 7;
inline constexpr int kMaxBlockSends = 32;
// The sends of one block: every send waited for, and the pause before each resend. The fences
// read after a block's anomalies (kFenceWait each, a quiet period when one goes unanswered) come
// on top of it, unless an output that took nothing or a MIDI service that stood still held the
// block up: then all the time counts, and no resend begins that could not end within it.
inline constexpr milliseconds kBlockLimit =
    kMaxBlockSends * kBlockWait + (kMaxBlockSends - 1) * kRetryPause;
inline constexpr std::uint32_t kBlockSize = 4096;

// A fence: a read whose reply, unlike any status reply, shows that every answer before it has
// come. One ends every row and follows every anomaly; a row is read back whole only when fences
// fail. It reads what was written last: a few bytes at a row's end, the whole block in doubt.
inline constexpr std::uint32_t kFenceBytes = 4;
inline constexpr milliseconds kFenceWait{1000};

// Reading rows back before the finish.
inline constexpr std::uint32_t kReadPieceSize = 4096;  // bytes a read request asks for
inline constexpr milliseconds kReadWait{1000};         // for each read reply
inline constexpr int kMaxReadRequests = 3;             // per piece, each after a quiet period
inline constexpr int kMaxRowRewrites = 2;              // of a row that read back wrong
// A quiet period: the device has said nothing for kQuietSilence with every answer in. Answers
// still missing are waited for until kQuietMissingLimit, then taken as lost; a device that keeps
// talking ends the period at kQuietLimit.
inline constexpr milliseconds kQuietSilence{1000};
inline constexpr milliseconds kQuietMissingLimit{5000};
inline constexpr milliseconds kQuietLimit{10000};
inline constexpr std::int32_t kEraseProgressMax = 10;

// More than kSlowAnswers waits that run out (or quiet periods) within kSlowWindow are told as a
// device that answers late, at most once per kSlowWindow.
inline constexpr int kSlowAnswers = 20;
inline constexpr milliseconds kSlowWindow{60000};

// The device's own requests (an identity request, commands 01, 04, 05, unknown ones) are answered
// at most kAnswerBurst at once, then one each kAnswerRefill: 40 a second. A device asks such
// things now and then (who we are, once it starts); what comes faster is a flood, and goes
// unanswered so that the replies behind it are not held up.
inline constexpr std::uint32_t kAnswerBurst = 8;
inline constexpr milliseconds kAnswerRefill{25};

}  // namespace ferd::limits

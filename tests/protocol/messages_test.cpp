// The message set, byte for byte, with model byte 0x6E.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "protocol/messages.h"
#include "tests/support/fake_host.h"

namespace ferd {
namespace {

using test::Bytes;
using test::ToHex;

constexpr std::uint8_t kModel = 0x6E;
constexpr DeviceCode kCode6E = {0x6E, 0, 0, 0};

Bytes Build(const std::function<std::size_t(std::span<std::uint8_t>)>& builder) {
    Bytes out(8192, 0xEE);
    out.resize(builder(out));
    return out;
}

Bytes Ascii(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

TEST(Messages, Layouts) {
    const Bytes abc = Ascii("abc");
    const Bytes abcd = Ascii("abcd");
    struct Case {
        const char* name;
        std::function<std::size_t(std::span<std::uint8_t>)> build;
        const char* bytes;
    };
    const Case cases[] = {
        {"identity request", [](auto out) { return BuildIdentityRequest(out); },
         "F0 7E 00 06 01 F7"},
        {"identity answer before a device check",
         [](auto out) { return BuildIdentityAnswer(out, DeviceCode{}); },
         "F0 7E 00 06 02 52 00 00 00 00 31 30 30 30 F7"},
        {"identity answer after 6E was accepted",
         [](auto out) { return BuildIdentityAnswer(out, kCode6E); },
         "F0 7E 00 06 02 52 6E 00 00 00 31 30 30 30 F7"},
        {"ack", [](auto out) { return BuildStatusMessage(out, kModel, 0); },
         "F0 52 00 6E 00 00 F7"},
        {"status 1", [](auto out) { return BuildStatusMessage(out, kModel, 1); },
         "F0 52 00 6E 00 01 F7"},
        {"begin", [](auto out) { return BuildBeginRequest(out, kModel); }, "F0 52 00 6E 01 F7"},
        {"finish", [](auto out) { return BuildFinishRequest(out, kModel); }, "F0 52 00 6E 04 F7"},
        {"erase", [](auto out) { return BuildEraseRequest(out, kModel, 0x119000, 0x1000); },
         "F0 52 00 6E 0A 00 20 46 00 00 00 20 00 00 00 F7"},
        {"read", [](auto out) { return BuildReadRequest(out, kModel, 0x22FFC, 4); },
         "F0 52 00 6E 60 30 7C 5F 08 00 00 04 00 00 00 00 F7"},
        {"write block abc", [&](auto out) { return BuildWriteBlock(out, kModel, 0x23000, abc); },
         "F0 52 00 6E 02 00 60 08 00 00 03 00 00 61 62 63 3D 7C 6E 56 0C F7"},
        {"read reply abcd", [&](auto out) { return BuildReadReply(out, kModel, abcd); },
         "F0 52 00 6E 60 04 30 00 00 04 00 00 61 62 63 64 6E 65 74 13 01 F7"},
        {"ok reply", [](auto out) { return BuildOkReply(out, kModel); }, "F0 52 00 6E 02 F7"},
        {"identity reply", [](auto out) { return BuildIdentityReply(out, kCode6E); },
         "F0 7E 00 06 02 52 6E 00 00 00 31 30 30 30 F7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToHex(Build(c.build)), c.bytes) << c.name;
    }
}

TEST(Messages, WriteBlockSizes) {
    const Bytes full(4096, 0xA5);
    const Bytes full_message =
        Build([&](auto out) { return BuildWriteBlock(out, kModel, 0, full); });
    ASSERT_EQ(full_message.size(), 4700u);
    EXPECT_EQ(full_message.front(), 0xF0);
    EXPECT_EQ(full_message.back(), 0xF7);
    EXPECT_EQ(ToHex(Bytes(full_message.begin() + 10, full_message.begin() + 12)), "00 20");
    for (std::size_t i = 1; i + 1 < full_message.size(); ++i) {
        ASSERT_LT(full_message[i], 0x80) << "offset " << i;
    }
    const Bytes one = {0xFF};
    EXPECT_EQ(Build([&](auto out) { return BuildWriteBlock(out, kModel, 0, one); }).size(), 20u);
    EXPECT_EQ(WriteBlockMessageSize(4096), 4700u);
    EXPECT_EQ(WriteBlockMessageSize(1), 20u);
}

TEST(Messages, BuildersRefuseWhatDoesNotFit) {
    Bytes small(15);
    EXPECT_EQ(BuildEraseRequest(small, kModel, 0, 0), 0u);
    EXPECT_EQ(BuildReadRequest(small, kModel, 0, 0), 0u);
    const Bytes block(100, 1);
    EXPECT_EQ(BuildWriteBlock(small, kModel, 0, block), 0u);
    Bytes big(40000);
    EXPECT_EQ(BuildWriteBlock(big, kModel, 0, {}), 0u) << "an empty block";
    const Bytes too_long(16384, 1);
    EXPECT_EQ(BuildWriteBlock(big, kModel, 0, too_long), 0u);
    EXPECT_EQ(BuildStatusMessage(std::span<std::uint8_t>(small).first(6), kModel, 0), 0u);
}

}  // namespace
}  // namespace ferd

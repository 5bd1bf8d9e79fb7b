// The wire codec byte for byte: upstream frames with their scrambling and verify field,
// the downstream splitter and its dispatch by type, and the field serializer. The
// expected bytes are worked out from the build's scramble table entry by entry.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/CProto.h"
#include "net/WireEncoder.h"

namespace moon::Client {
namespace {

// Checks outgoing frames, the splitting of incoming ones and the field encoder against exact
// bytes. Expected frames are computed from CProto's own MaskEntry, Seed and SeedModulus, with the
// helpers here cutting table entries to size and reading byte pairs back, so the tests hold the
// rules and not the table's values. The splitter tests fill a receive buffer and call
// BytesToProto, which cuts one frame off the front per call and hands some types to static
// listeners. The encoder tests write whole records and compare the stream.
std::uint32_t Low16(std::int32_t entry) { return static_cast<std::uint32_t>(entry) & 0xFFFF; }
// The entry is signed, so it goes through unsigned before the mask; a negative entry then keeps
// its low bits.
std::uint8_t Low8(std::int32_t entry) { return static_cast<std::uint8_t>(static_cast<std::uint32_t>(entry) & 0xFF); }
// Reads two bytes with the high one first: 0x12, 0x34 gives 0x1234. The index is not checked, so
// callers make sure that at + 1 lies inside the frame.
std::uint16_t Pair(const Bytes& frame, std::size_t at) {
    return static_cast<std::uint16_t>((frame[at] << 8) | frame[at + 1]);
}

TEST(CProtoTest, TheConnectRequestIsFiveBytes) {
    const std::uint8_t payload[] = {2};
    const Bytes frame = CProto::WrapperBytes(payload, 0);
    // The length 3 counts the verify field and the payload but not itself. The verify field is the
    // seed of 0, which is 0, plus the plain payload byte 2. Only the last byte is scrambled.
    EXPECT_EQ(frame, (Bytes{0x00, 0x03, 0x00, 0x02, static_cast<std::uint8_t>(2 + Low8(CProto::MaskEntry(0)))}));
    EXPECT_EQ(CProto::ProtoToBytes(payload, 0), frame);
}

TEST(CProtoTest, PairsScrambleFromTheSequenceNumberAndATrailingByteAlone) {
    const std::int32_t sendID = 7;
    const std::uint8_t odd[] = {0x12, 0x34, 0xAB, 0xCD, 0x56};
    const Bytes frame = CProto::WrapperBytes(odd, sendID);
    // Two length bytes, two verify bytes and five of payload.
    ASSERT_EQ(frame.size(), 9u);
    EXPECT_EQ(Pair(frame, 0), 7);  // payload + verify field
    // The first pair takes the entry at the sequence number, the next pair the one after it, and
    // the odd last byte the third, with only its low eight bits. Each sum wraps within its own
    // pair or byte, so no carry reaches a neighbour.
    EXPECT_EQ(Pair(frame, 4), (0x1234 + Low16(CProto::MaskEntry(7))) & 0xFFFF);
    EXPECT_EQ(Pair(frame, 6), (0xABCD + Low16(CProto::MaskEntry(8))) & 0xFFFF);
    EXPECT_EQ(frame[8], static_cast<std::uint8_t>(0x56 + Low8(CProto::MaskEntry(9))));
    // The verify field sums the payload before scrambling: 0x1234 + 0xABCD + 0x56 = 0xBE57, on top
    // of the seed, which is 7 squared modulo SeedModulus.
    EXPECT_EQ(Pair(frame, 2), (49 % CProto::SeedModulus() + 0x1234 + 0xABCD + 0x56) & 0xFFFF);

    const std::uint8_t even[] = {0x12, 0x34};
    const Bytes evenFrame = CProto::WrapperBytes(even, sendID);
    ASSERT_EQ(evenFrame.size(), 6u);
    // The same pair under the same number scrambles alike, whatever follows it.
    EXPECT_EQ(Pair(evenFrame, 4), Pair(frame, 4));

    // An empty payload leaves the verify field at the seed.
    const Bytes empty = CProto::WrapperBytes({}, 300);
    EXPECT_EQ(empty, (Bytes{0x00, 0x02, static_cast<std::uint8_t>(CProto::Seed(300) >> 8),
                            static_cast<std::uint8_t>(CProto::Seed(300))}));
}

TEST(CProtoTest, IndicesOneTableApartScrambleAlikeWithDifferentSeeds) {
    const std::uint8_t payload[] = {0x01, 0x02, 0x03, 0x04};
    const Bytes five = CProto::WrapperBytes(payload, 5);
    // 133 is 5 + 128, one full turn of the table, so both frames use the same entries.
    const Bytes later = CProto::WrapperBytes(payload, 133);
    EXPECT_EQ(Pair(five, 4), Pair(later, 4));
    EXPECT_EQ(Pair(five, 6), Pair(later, 6));
    EXPECT_EQ(CProto::Seed(5), 25);
    EXPECT_EQ(CProto::Seed(133), 133 * 133 % CProto::SeedModulus());
    // The payload sums are equal, so the difference can come only from the seeds.
    EXPECT_NE(Pair(five, 2), Pair(later, 2));
    // The square is taken exactly: 46341² passes 32 bits.
    EXPECT_EQ(CProto::Seed(46341), static_cast<std::uint16_t>((std::int64_t{46341} * 46341) % CProto::SeedModulus()));
    // The largest sequence number still has a square that fits in 64 signed bits, so the expected
    // value is exact.
    EXPECT_EQ(CProto::Seed(INT32_MAX),
              static_cast<std::uint16_t>((std::int64_t{INT32_MAX} * INT32_MAX) % CProto::SeedModulus()));
}

TEST(CProtoTest, TheVerifyFieldWrapsAt65536) {
    const Bytes payload(2000, 0xFF);  // 1,000 pairs of 0xFFFF
    const Bytes frame = CProto::WrapperBytes(payload, 3);
    // Each 0xFFFF counts as -1 modulo 65536, so the field is 9 - 1000 + 65536 = 64545.
    EXPECT_EQ(Pair(frame, 2), (9 + 1000u * 0xFFFF) & 0xFFFF);
}

TEST(CProtoTest, WhatCannotBeAFrameIsRaisedToTheCaller) {
    const std::uint8_t payload[] = {1, 2, 3};
    // A negative sequence number has no table entry, so it is refused instead of being used as an
    // index.
    EXPECT_THROW((void)CProto::WrapperBytes(payload, -1), WireError);
    EXPECT_THROW((void)CProto::MaskEntry(-1), WireError);
    EXPECT_THROW((void)CProto::WrapperBytes(Bytes(CProto::MAX_PAYLOAD + 1), 1), WireError);
    // The largest payload is accepted: 65537 bytes in all, less the two of the length field,
    // leaves 65535, the most that 16 bits can declare.
    EXPECT_EQ(CProto::WrapperBytes(Bytes(CProto::MAX_PAYLOAD), 1).size(), 65537u);
}

class SplitterTest : public testing::Test {
protected:
    // Both listeners are static and capture this fixture, so TearDown has to clear them before it
    // is destroyed.
    void SetUp() override {
        CProto::ListenerToc = [this](std::span<const std::uint8_t> frame, std::uint8_t type) {
            heard.push_back("listener " + std::to_string(type) + ":" + std::string(frame.begin(), frame.end()));
        };
        CProto::HeartToc = [this](std::span<const std::uint8_t> frame, std::uint8_t type) {
            heard.push_back("heart " + std::to_string(type) + ":" + std::string(frame.begin(), frame.end()));
        };
    }
    void TearDown() override {
        CProto::ListenerToc = nullptr;
        CProto::HeartToc = nullptr;
    }
    // The buffer holds `bytes` and room after them.
    void Fill(std::string_view bytes) {
        // The filler after the data would show up if the splitter trusted the buffer's size
        // instead of recvLen. The text must fit in these 64 bytes.
        buffer.assign(64, 0xEE);
        std::copy(bytes.begin(), bytes.end(), buffer.begin());
        recvLen = static_cast<int>(bytes.size());
    }
    std::string Front() const { return std::string(buffer.begin(), buffer.begin() + recvLen); }

    Bytes buffer;
    int recvLen = 0;
    std::vector<std::string> heard;
};

TEST_F(SplitterTest, OneAndAHalfFramesGiveTheFirstAndKeepTheHalf) {
    // The explicit length 9 keeps the zero bytes that would otherwise end the string. The literals
    // are split so that "ab" is not read as part of the hex escape. The second frame declares four
    // bytes and has two.
    Fill(std::string("\x00\x03\x03" "ab" "\x00\x04\x03" "c", 9));
    // Only looks: the call below still finds the first frame in place.
    EXPECT_EQ(CProto::UnWrapperBytes(buffer, recvLen), 3);
    EXPECT_EQ(CProto::BytesToProto(buffer, 7, recvLen), 3);
    // The listener gets the frame without its length field but with the type byte in front; the 7
    // is the caller's own argument passed through.
    EXPECT_EQ(heard, std::vector<std::string>{"listener 7:\x03" "ab"});
    EXPECT_EQ(Front(), std::string("\x00\x04\x03" "c", 4));
    // An incomplete frame answers -1 and leaves the bytes and the count as they were, so more data
    // can be appended.
    EXPECT_EQ(CProto::BytesToProto(buffer, 7, recvLen), -1);
    EXPECT_EQ(recvLen, 4);
}

TEST_F(SplitterTest, TwoFramesComeOutInOrderAndOnlyBuffAndPongReachTheScripts) {
    std::string bytes("\x00\x02\x06" "p" "\x00\x02\x03" "q", 8);
    // These frames hold nothing but a type, the shortest that carry one. 0xC8 may be negative as a
    // char and must still come back as 200, not as the -1 that ends the loop.
    for (char type : {'\x02', '\x04', '\x05', '\xC8'}) bytes += std::string("\x00\x01", 2) + type;
    Fill(bytes);
    std::vector<int> types;
    for (int type; (type = CProto::BytesToProto(buffer, 1, recvLen)) >= 0;) types.push_back(type);
    EXPECT_EQ(types, (std::vector<int>{6, 3, 2, 4, 5, 200}));
    // Type 6 went to HeartToc and type 3 to ListenerToc. The other four were cut out and returned
    // to the caller without being heard.
    EXPECT_EQ(heard, (std::vector<std::string>{"heart 1:\x06p", "listener 1:\x03q"}));
    EXPECT_EQ(recvLen, 0);
}

TEST_F(SplitterTest, ShortBuffersAndEmptyFrames) {
    Fill(std::string("\x00\x00", 2));
    EXPECT_EQ(CProto::UnWrapperBytes(buffer, recvLen), -1);  // the length field alone
    EXPECT_EQ(CProto::BytesToProto(buffer, 1, recvLen), -1);
    EXPECT_EQ(recvLen, 2);
    // With a byte after it, a zero length is a frame of no type: cut out, no listener.
    Fill(std::string("\x00\x00\x00\x01\x03", 5));
    EXPECT_EQ(CProto::BytesToProto(buffer, 1, recvLen), 0);
    // Just the two length bytes were removed, so the next frame starts at the front and is read
    // normally.
    EXPECT_EQ(Front(), std::string("\x00\x01\x03", 3));
    EXPECT_EQ(CProto::BytesToProto(buffer, 1, recvLen), 3);
    // The count claims ten bytes where the span has three; the answer is -1 instead of a read past
    // its end.
    EXPECT_EQ(CProto::UnWrapperBytes(std::span(buffer).first(3), 10), -1);  // a count past the buffer
    EXPECT_EQ(CProto::UnWrapperBytes({}, 3), -1);
}

struct Point {
    std::int16_t x = 0;
    std::int16_t y = 0;
    // The order in the tie is the order on the wire, and a member left out of it is not sent. The
    // tuple holds references, so it must not outlive the record.
    auto Fields() const { return std::tie(x, y); }
};
// Has plain numbers, strings, lists and nested records, each of the last three also tried as
// missing or filled where the type allows it.
struct Sample {
    std::int32_t id = 0;
    bool alive = false;
    std::int64_t big = 0;
    float speed = 0;
    std::string name;
    std::optional<std::string> title;
    std::vector<std::int16_t> marks;
    Point at;
    std::optional<Point> target;
    std::vector<Point> path;
    auto Fields() const { return std::tie(id, alive, big, speed, name, title, marks, at, target, path); }
};

TEST(WireEncoderTest, FieldsInOrderNumbersBigEndianAndEverythingElseInBlocks) {
    Sample sample{-2, true, 0x0102030405060708, 1.0f, "狼", std::nullopt, {1, -1}, {3, 4}, std::nullopt, {{5, 6}}};
    Bytes stream;
    EncodeProto(stream, sample);
    // Numbers are written bare. Strings, lists, records and optionals follow a two-byte length
    // that counts bytes, not elements, so two 16-bit marks give 4. A list of records nests blocks:
    // four bytes of Point plus its own length make the 6 of path.
    const Bytes expected = {
        0xFF, 0xFF, 0xFF, 0xFE,                          // id
        0x01,                                            // alive
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // big
        0x3F, 0x80, 0x00, 0x00,                          // speed
        0x00, 0x03, 0xE7, 0x8B, 0xBC,                    // name: three UTF-8 bytes
        0x00, 0x00,                                      // a missing title
        0x00, 0x04, 0x00, 0x01, 0xFF, 0xFF,              // marks: four bytes of content
        0x00, 0x04, 0x00, 0x03, 0x00, 0x04,              // at, a record in a block
        0x00, 0x00,                                      // a missing target
        0x00, 0x06, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06,  // path: one nested record block
    };
    EXPECT_EQ(stream, expected);

    Bytes fits;
    // The longest block still fits, with its two length bytes on top; one more byte of content is
    // refused rather than cut.
    Encoder(fits, std::string(CProto::MAX_BLOCK, 'x'));
    EXPECT_EQ(fits.size(), CProto::MAX_BLOCK + 2);
    Bytes overflow;
    EXPECT_THROW(Encoder(overflow, std::string(CProto::MAX_BLOCK + 1, 'x')), WireError);
    // The bytes are the IEEE 754 form of the double with the high byte first.
    EXPECT_EQ(CProto::BitConvertToBytes(1.0), (std::array<std::uint8_t, 8>{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(CProto::BitConvertToBytes(std::int16_t{-2}), (std::array<std::uint8_t, 2>{0xFF, 0xFE}));
}

}  // namespace
}  // namespace moon::Client

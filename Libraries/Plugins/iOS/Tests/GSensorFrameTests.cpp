/*
 * Feeds hand-built byte frames straight into BleWapper::ParseFrame, without a connection, and
 * checks the verdict and the decoded GSensor_info. Plain and Scrambled build the two wire forms,
 * and Keys reduces a result to five edge values: 1 pressed, 0 released, -1 unchanged. Edges depend
 * on latches kept in the wapper, so the order of frames given to one object matters, and a check
 * that needs released keys starts with a new one. The last test bypasses ParseFrame and exercises
 * the pair encode_v0002 and decode_v0002.
 */
#include "Libraries/Plugins/iOS/BleWapper.h"
#include "Libraries/Plugins/iOS/RodFrame/GSensorFrame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace gsensorframetests
{
typedef std::vector<uint8_t> Bytes;
typedef BleWapper::FrameVerdict Verdict;

// A plain frame with the given key bytes (offsets 5..9) and axes.
Bytes Plain(uint8_t k5, uint8_t k6, uint8_t k7, uint8_t k8, uint8_t k9, std::vector<uint8_t> axes = {0, 0, 0},
            std::vector<uint8_t> axes1 = {0, 0, 0, 0, 0, 0})
{
    // Ten leading bytes, three sign-magnitude axes and six bytes for the 16-bit axes make the 19
    // bytes ParseFrame expects. Offsets 2 to 4 hold filler, which does not keep the frame from
    // being accepted.
    Bytes f = {0x53, 0x02, 0xAA, 0xBB, 0xCC, k5, k6, k7, k8, k9};
    f.insert(f.end(), axes.begin(), axes.end());
    f.insert(f.end(), axes1.begin(), axes1.end());
    return f;
}

// A scrambled frame of the 13 data bytes after the header.
Bytes Scrambled(uint8_t keyBits, std::vector<uint8_t> rest = std::vector<uint8_t>(10, 0))
{
    // Two header bytes, the key bits and ten more make 13 data bytes; rest holds three signed
    // axes, three 16-bit axes and the temperature. Scramble appends a check byte, for 14 on the
    // wire.
    Bytes d = {0x63, 0x02, keyBits};
    d.insert(d.end(), rest.begin(), rest.end());
    Bytes f(d.size() + 1);
    EXPECT_TRUE(gsensor::Scramble(d.data(), d.size(), f.data()));
    return f;
}

std::vector<int> Keys(const GSensor_info& i)
{
    // This order, speed first and fifth last, is the one the expected vectors use; it differs from
    // the byte order of a plain frame, where the fifth key comes first.
    return {i._key_speed, i._key_back, i._key_mode1, i._key_mode2, i._key_extent5};
}

TEST(GSensorFrame, KeyEdgesFollowTheLatches)
{
    BleWapper w;
    const Bytes none = Plain(0, 0, 0, 0, 0);
    const Bytes speedAndBack = Plain(0, 0, 0, 0x11, 0x22);
    ASSERT_EQ(w.ParseFrame(none.data(), none.size()), Verdict::Accepted);
    EXPECT_EQ(Keys(w.gSensorInfo()), (std::vector<int>{-1, -1, -1, -1, -1}));
    ASSERT_EQ(w.ParseFrame(speedAndBack.data(), speedAndBack.size()), Verdict::Accepted);
    EXPECT_EQ(Keys(w.gSensorInfo()), (std::vector<int>{1, 1, -1, -1, -1}));
    ASSERT_EQ(w.ParseFrame(speedAndBack.data(), speedAndBack.size()), Verdict::Accepted);
    EXPECT_EQ(Keys(w.gSensorInfo()), (std::vector<int>{-1, -1, -1, -1, -1}));
    ASSERT_EQ(w.ParseFrame(none.data(), none.size()), Verdict::Accepted);
    EXPECT_EQ(Keys(w.gSensorInfo()), (std::vector<int>{0, 0, -1, -1, -1}));
}

TEST(GSensorFrame, PlainKeyMarkersAreExact)
{
    struct Case
    {
        Bytes frame;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {Plain(0x4B, 0, 0, 0, 0), {-1, -1, -1, -1, 1}}, // 'K' fifth
        {Plain(0, 0x33, 0, 0, 0), {-1, -1, -1, 1, -1}}, // '3' mode-2
        {Plain(0, 0, 0x44, 0, 0), {-1, -1, 1, -1, -1}}, // 'D' mode-1
        {Plain(0, 0, 0, 0x11, 0), {1, -1, -1, -1, -1}}, // speed
        {Plain(0, 0, 0, 0, 0x22), {-1, 1, -1, -1, -1}}, // back
        // Markers in the wrong place or near misses are no press.
        {Plain(0x33, 0x4B, 0x11, 0x44, 0x21), {-1, -1, -1, -1, -1}},
        {Plain(0xFF, 0xFF, 0xFF, 0xFF, 0xFF), {-1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        BleWapper w;
        ASSERT_EQ(w.ParseFrame(c.frame.data(), c.frame.size()), Verdict::Accepted);
        EXPECT_EQ(Keys(w.gSensorInfo()), c.keys);
    }
}

TEST(GSensorFrame, AxesDecodeSignMagnitudeAndUnsignedBigEndian)
{
    BleWapper w;
    // 0x81 has the sign bit and magnitude 1, so it gives -1; 0x80 is a negative zero and decodes
    // to 0. F0 10 is 0xF0 * 256 + 0x10 = 61456, with no sign.
    Bytes f = Plain(0, 0, 0, 0, 0, {0x80, 0x81, 0x01}, {0xF0, 0x10, 0x00, 0x00, 0xFF, 0xFF});
    ASSERT_EQ(w.ParseFrame(f.data(), f.size()), Verdict::Accepted);
    const GSensor_info& i = w.gSensorInfo();
    EXPECT_EQ(i._axis_x, 0);
    EXPECT_EQ(i._axis_y, -1);
    EXPECT_EQ(i._axis_z, 1);
    EXPECT_EQ(i._axis_x1, 61456);
    EXPECT_EQ(i._axis_y1, 0);
    EXPECT_EQ(i._axis_z1, 65535);
    EXPECT_EQ(i._temperature, 0);
    EXPECT_EQ(w.dataMode(), 0);

    f = Plain(0, 0, 0, 0, 0, {0xFF, 0x7F, 0x00});
    ASSERT_EQ(w.ParseFrame(f.data(), f.size()), Verdict::Accepted);
    EXPECT_EQ(w.gSensorInfo()._axis_x, -127);
    EXPECT_EQ(w.gSensorInfo()._axis_y, 127);
}

TEST(GSensorFrame, ScrambledFramesDecodeKeyBitsAxesAndTemperature)
{
    BleWapper w;
    // Bits above 0x10 are ignored.
    Bytes f = Scrambled(0x01 | 0x04 | 0x10 | 0xE0, {0x85, 0x05, 0x80, 0x12, 0x34, 0xF0, 0x10, 0x00, 0x01, 37});
    ASSERT_EQ(w.ParseFrame(f.data(), f.size()), Verdict::Accepted);
    const GSensor_info& i = w.gSensorInfo();
    // The key byte was 0xF5: 0x01 is speed, 0x04 mode 1 and 0x10 the fifth key. The last data byte
    // is the temperature, which reads 0 after a plain frame.
    EXPECT_EQ(Keys(i), (std::vector<int>{1, -1, 1, -1, 1}));
    EXPECT_EQ(i._axis_x, -5);
    EXPECT_EQ(i._axis_y, 5);
    EXPECT_EQ(i._axis_z, 0);
    EXPECT_EQ(i._axis_x1, 0x1234);
    EXPECT_EQ(i._axis_y1, 61456);
    EXPECT_EQ(i._axis_z1, 1);
    EXPECT_EQ(i._temperature, 37);
    EXPECT_EQ(w.dataMode(), 1);
    EXPECT_TRUE(w.isEncodeMode());

    // A plain frame switches encode mode off again.
    Bytes p = Plain(0, 0, 0, 0, 0);
    ASSERT_EQ(w.ParseFrame(p.data(), p.size()), Verdict::Accepted);
    EXPECT_FALSE(w.isEncodeMode());
}

TEST(GSensorFrame, RejectedFramesChangeNothing)
{
    BleWapper w;
    Bytes held = Scrambled(0x02);
    ASSERT_EQ(w.ParseFrame(held.data(), held.size()), Verdict::Accepted);
    const GSensor_info before = w.gSensorInfo();

    Bytes badSum = Scrambled(0x00);
    badSum.back() ^= 0x01;
    // This frame and the short one carry a speed press, which would show up later if a rejected
    // frame reached the latches.
    Bytes longPlain = Plain(0, 0, 0, 0x11, 0);
    longPlain.push_back(0);
    Bytes shortPlain = Plain(0, 0, 0, 0x11, 0);
    shortPlain.pop_back();
    Bytes longScrambled = Scrambled(0x00);
    longScrambled.insert(longScrambled.end() - 1, 0x00);
    Bytes shortScrambled = Scrambled(0x00);
    shortScrambled.erase(shortScrambled.begin() + 5);
    Bytes hugeScrambled(300, 0xEE);
    hugeScrambled[0] = 0x63;
    hugeScrambled[1] = 0x02;
    struct Case
    {
        Bytes frame;
        Verdict verdict;
    };
    // A single 0x53 is too short for the two-byte header, so its form is unknown. Once both header
    // bytes match, a wrong length is reported as such, ahead of a failed check byte.
    const Case cases[] = {
        {{}, Verdict::Empty},
        {{0x53}, Verdict::UnknownForm},
        {{0x53, 0x03, 0, 0, 0, 0, 0, 0, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Verdict::UnknownForm},
        {{0x64, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Verdict::UnknownForm},
        {badSum, Verdict::FailedCheck},
        {longPlain, Verdict::WrongLength},
        {shortPlain, Verdict::WrongLength},
        {longScrambled, Verdict::WrongLength},
        {shortScrambled, Verdict::WrongLength},
        {hugeScrambled, Verdict::WrongLength},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(w.ParseFrame(c.frame.data(), c.frame.size()), c.verdict) << c.frame.size() << " bytes";
        EXPECT_EQ(memcmp(&w.gSensorInfo(), &before, sizeof(before)), 0);
        // Still 1 after the frames with a plain header: a rejected frame does not switch the mode.
        EXPECT_EQ(w.dataMode(), 1);
    }
    // The next good frame compares its keys with the state before the rejected ones.
    Bytes released = Scrambled(0x00);
    ASSERT_EQ(w.ParseFrame(released.data(), released.size()), Verdict::Accepted);
    // Back was pressed by the first frame, so it now reports 0. Speed stays -1, which shows that
    // the rejected presses left no trace.
    EXPECT_EQ(Keys(w.gSensorInfo()), (std::vector<int>{-1, 0, -1, -1, -1}));
}

TEST(GSensorFrame, DescramblerRoundTripsAndRefusesWhatTheTableCannotServe)
{
    const uint8_t data[13] = {0x63, 0x02, 0x1F, 0x81, 0x02, 0x03, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x99};
    // The caller owns the returned buffer and releases it with free; it holds one byte more than
    // the data, the check byte.
    uint8_t* wire = BleWapper::encode_v0002(data, 13);
    ASSERT_NE(wire, nullptr);
    // The check byte is the plain sum, and the scrambled bytes differ from the data.
    unsigned sum = 0;
    for (uint8_t b : data)
        sum += b;
    // The bytes add up to 1139, and 1139 & 0xFF = 115.
    EXPECT_EQ(wire[13], sum & 0xFF);
    EXPECT_NE(memcmp(wire + 2, data + 2, 11), 0);
    uint8_t* back = BleWapper::decode_v0002(wire, 14);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(memcmp(back, data, 13), 0);
    free(back);
    wire[5] ^= 0x40;
    EXPECT_EQ(BleWapper::decode_v0002(wire, 14), nullptr);
    free(wire);

    // Up to 20 wire bytes the table serves every check byte; beyond, nothing is read.
    uint8_t big[21] = {0x63, 0x02};
    big[19] = 0xFF;
    big[20] = 0xFF;
    EXPECT_EQ(BleWapper::decode_v0002(big, 21), nullptr);
    EXPECT_EQ(BleWapper::decode_v0002(big, 0), nullptr);
    EXPECT_EQ(BleWapper::decode_v0002(big, -5), nullptr);
    EXPECT_EQ(BleWapper::decode_v0002(nullptr, 14), nullptr);
    uint8_t longest[19] = {0x63, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    unsigned others = 0;
    for (int k = 0; k < 18; ++k)
        others += longest[k];
    // The first 18 bytes sum to 4181, which is 85 modulo 256. The unsigned subtraction wraps and
    // the cast keeps 170, and 85 + 170 = 255.
    longest[18] = static_cast<uint8_t>(255 - others); // check byte 255: the table's last entries
    uint8_t* longestWire = BleWapper::encode_v0002(longest, 19);
    ASSERT_NE(longestWire, nullptr);
    EXPECT_EQ(longestWire[19], 255);
    uint8_t* longestBack = BleWapper::decode_v0002(longestWire, 20);
    ASSERT_NE(longestBack, nullptr);
    EXPECT_EQ(memcmp(longestBack, longest, 19), 0);
    free(longestBack);
    free(longestWire);
    // Twenty data bytes would need 21 on the wire. The array holds just 19, so the refusal has to
    // come before the data is read.
    EXPECT_EQ(BleWapper::encode_v0002(longest, 20), nullptr);
}

} // namespace gsensorframetests

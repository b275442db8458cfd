// View-id wire forms and the packer, against hand-computed bytes.
#include "Platform/RakNet/BitStream.h"
#include "Runtime/Networking/BitstreamPacker.h"
#include "Runtime/Networking/NetworkViewID.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace bitstream_packer_tests
{
// The byte count rounds up, so a 33-bit stream yields five bytes with the last one padded.
std::vector<unsigned char> Bytes(const RakNet::BitStream& stream)
{
    return std::vector<unsigned char>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// The final argument makes the stream copy the data, which it needs because the parameter is gone
// once the function returns.
RakNet::BitStream StreamOf(std::vector<unsigned char> bytes)
{
    return RakNet::BitStream(bytes.data(), bytes.size(), true);
}

TEST(NetworkViewIDWire, FormsMatchHandComputedBytes)
{
    struct Case
    {
        NetworkViewID id;
        std::vector<unsigned char> bytes;
        size_t bits;
    };
    // The first bit selects the long form and the next bits give the kind. Allocated id 5 is 0 1,
    // then its low byte 00000101, then its upper six bits 000000: 0x41 0x40. The pairs sit on the
    // limits: 0x3FFF is the last allocated id to fit 14 bits, and scene id 1023 with prefix 15
    // fills the 10 and 4 bits of the short scene form.
    const Case cases[] = {
        {NetworkViewID::Allocated(5), {0x41, 0x40}, 16},
        {NetworkViewID::Allocated(0x3FFF), {0x7F, 0xFF}, 16},
        {NetworkViewID::Allocated(0x4000), {0xA0, 0x08, 0x00, 0x00}, 32},
        {NetworkViewID::Scene(1023, 15), {0x3F, 0xFF}, 16},
        // Scene id 1024: 1 0 0, level prefix 0 in 15 bits, id 1024 as its low byte 0 and bits 13..8 = 000100.
        {NetworkViewID::Scene(1024, 0), {0x80, 0x00, 0x00, 0x04}, 32},
        // Level prefix 16 no longer fits the short form: 1 0 0, 00010000 0000000, 00000001 000000.
        {NetworkViewID::Scene(1, 16), {0x82, 0x00, 0x00, 0x40}, 32},
    };
    for (const Case& c : cases)
    {
        RakNet::BitStream stream;
        ASSERT_TRUE(c.id.Write(stream)) << c.id.ToString();
        EXPECT_EQ(c.bits, stream.GetNumberOfBitsUsed()) << c.id.ToString();
        EXPECT_EQ(c.bytes, Bytes(stream)) << c.id.ToString();
        // Starts from an unrelated id, so a Read that left its target untouched would be caught by
        // the comparison.
        NetworkViewID back = NetworkViewID::Allocated(77);
        ASSERT_TRUE(back.Read(stream)) << c.id.ToString();
        EXPECT_EQ(c.id, back) << c.id.ToString();
    }
}

TEST(NetworkViewIDWire, TextForms)
{
    EXPECT_EQ("SceneID: 1023 Level Prefix: 15", NetworkViewID::Scene(1023, 15).ToString());
    EXPECT_EQ("AllocatedID: 5", NetworkViewID::Allocated(5).ToString());
}

TEST(NetworkViewIDWire, ReservedFormReadsAsKindOnlyAfterThreeBits)
{
    RakNet::BitStream stream = StreamOf({0xE0, 0, 0, 0, 0, 0, 0, 0}); // 1 1 1 ...: reserved, allocated
    // Starts as a scene id with non-zero fields to show that the reserved form clears them as well
    // as setting the kind.
    NetworkViewID id = NetworkViewID::Scene(3, 3);
    ASSERT_TRUE(id.Read(stream));
    EXPECT_EQ(NetworkViewID(), id);
    EXPECT_EQ(3u, stream.GetReadOffset());
    RakNet::BitStream sceneKind = StreamOf({0xC0, 0, 0, 0, 0, 0, 0, 0}); // 1 1 0: reserved, scene
    ASSERT_TRUE(id.Read(sceneKind));
    EXPECT_EQ(1u, id.kind);
}

TEST(NetworkViewIDWire, ShortStreamsFailWithAZeroId)
{
    // The first two streams end inside a short and a long form. The third has the reserved prefix
    // in only four bytes and must fail, although the same prefix in eight bytes reads above: that
    // form demands more bits than it consumes.
    const std::vector<unsigned char> cases[] = {{0x41}, {0xA0, 0x08}, {0xE0, 0, 0, 0}};
    for (const auto& bytes : cases)
    {
        RakNet::BitStream stream = StreamOf(bytes);
        NetworkViewID id = NetworkViewID::Allocated(9);
        EXPECT_FALSE(id.Read(stream));
        EXPECT_TRUE(id.IsNone());
    }
}

TEST(NetworkViewIDWire, AnIdWithoutAFormIsLoggedAndNotWritten)
{
    LogCapture log;
    // Each id is one past a limit of the 32-bit form: 0x20000000 needs 30 bits where 29 are
    // available, scene id 0x4000 needs 15 of 14, and level prefix 0x8000 needs 16 of 15.
    const NetworkViewID cases[] = {NetworkViewID::Allocated(0x20000000), NetworkViewID::Scene(0x4000, 0),
                                   NetworkViewID::Scene(1, 0x8000)};
    for (const NetworkViewID& id : cases)
    {
        RakNet::BitStream stream;
        EXPECT_FALSE(id.Write(stream));
        // The failure must come before the first bit is written, or a stray prefix would shift
        // everything that follows in the stream.
        EXPECT_EQ(0u, stream.GetNumberOfBitsUsed());
    }
    EXPECT_EQ(3u, log.CountContaining("has no wire form"));
}

TEST(BitstreamPackerDelta, UnsignedAgainstAnEmptyBase)
{
    RakNet::BitStream stream;
    std::vector<unsigned char> state;
    // With no base the old value counts as zero. Writing 0 therefore costs just the clear change
    // bit, and writing 5 adds a set bit and 32 value bits, 34 in all.
    BitstreamPacker packer(stream, &state, nullptr, 0, false);
    unsigned int zero = 0, five = 5;
    packer.Serialize(zero);
    EXPECT_EQ(1u, stream.GetNumberOfBitsUsed());
    EXPECT_FALSE(packer.m_Changed);
    packer.Serialize(five);
    EXPECT_TRUE(packer.m_Changed);
    EXPECT_EQ(34u, stream.GetNumberOfBitsUsed());
    // Unchanged values are recorded too, so the state holds both four-byte values and can serve as
    // a complete base for the next message.
    EXPECT_EQ(8u, state.size());

    RakNet::BitStream alone;
    std::vector<unsigned char> aloneState;
    BitstreamPacker single(alone, &aloneState, nullptr, 0, false);
    single.Serialize(five);
    EXPECT_EQ(33u, alone.GetNumberOfBitsUsed());
    // The change bit pushes the big-endian value along by one bit: 1, then 00 00 00 05 in hex, so
    // the final 1 of the 5 lands in the top bit of the fifth byte.
    EXPECT_EQ((std::vector<unsigned char>{0x80, 0x00, 0x00, 0x02, 0x80}), Bytes(alone));
}

TEST(BitstreamPackerDelta, FloatsWithinMaxDeltaCountAsUnchanged)
{
    const float base = 1.0f;
    std::vector<unsigned char> old(sizeof(float));
    std::memcpy(old.data(), &base, sizeof(float));
    struct Case
    {
        float value;
        bool changed;
    };
    const float maxDelta = 0.5f; // exact in binary, so 1.5 - 1.0 is exactly maxDelta
    // The limit is inclusive and applies in both directions. NaN must count as changed even though
    // every ordered comparison with it is false, so a plain "difference greater than maxDelta"
    // test would miss it.
    const Case cases[] = {{1.5f, false}, {0.5f, false}, {1.5001f, true}, {NAN, true}};
    for (const Case& c : cases)
    {
        RakNet::BitStream stream;
        std::vector<unsigned char> fresh;
        BitstreamPacker packer(stream, &fresh, old.data(), int(old.size()), false);
        float value = c.value;
        packer.Serialize(value, maxDelta);
        EXPECT_EQ(c.changed, packer.m_Changed) << c.value;
        EXPECT_EQ(c.changed ? 33u : 1u, stream.GetNumberOfBitsUsed()) << c.value;
        float recorded;
        std::memcpy(&recorded, fresh.data(), sizeof(float));
        // Keeping the base matches what the reader reconstructs. If 1.4 is skipped against 1.0,
        // the base stays 1.0, so a later 1.6 differs by 0.6 and is sent; recording 1.4 would let
        // slow drift go unsent.
        if (!c.changed)
        {
            EXPECT_EQ(base, recorded) << "the old value is kept, so drift accumulates";
        }
    }
}

TEST(BitstreamPackerDelta, BoolCostsOneBitAndMarksOnlyChanges)
{
    const std::vector<unsigned char> old = {1};
    for (bool value : {true, false})
    {
        RakNet::BitStream stream;
        std::vector<unsigned char> fresh;
        BitstreamPacker packer(stream, &fresh, old.data(), 1, false);
        packer.Serialize(value);
        EXPECT_EQ(1u, stream.GetNumberOfBitsUsed());
        // The bit carries the value itself rather than a change flag, so the cost is the same
        // either way and only false differs from the base of 1.
        EXPECT_EQ(!value, packer.m_Changed);
    }
}

// One record of four values, coded through one set of calls in either direction.
struct Record
{
    unsigned int count = 0;
    float speed = 0;
    NetworkViewID id;
    unsigned char flag = 0;

    // The stream carries no field tags, so writer and reader must make the same calls in the same
    // order. Base is the state from the previous message, empty for the first, and state collects
    // the base for the next one.
    bool Code(RakNet::BitStream& stream, std::vector<unsigned char>& state, const std::vector<unsigned char>& base,
              bool reading)
    {
        BitstreamPacker packer(stream, &state, base.data(), int(base.size()), reading);
        packer.Serialize(count);
        packer.Serialize(speed, 0.01f);
        packer.Serialize(id);
        packer.Serialize(flag);
        return packer.m_ReadOK;
    }
};

TEST(BitstreamPackerDelta, RoundTripRebuildsValuesFromTheBase)
{
    const std::vector<unsigned char> none;
    RakNet::BitStream first;
    std::vector<unsigned char> sent, received;
    Record written{7, 2.5f, NetworkViewID::Allocated(12), 3};
    written.Code(first, sent, none, false);
    Record read;
    EXPECT_TRUE(read.Code(first, received, none, true));
    EXPECT_EQ(7u, read.count);
    EXPECT_EQ(2.5f, read.speed);
    EXPECT_EQ(NetworkViewID::Allocated(12), read.id);
    EXPECT_EQ(3, read.flag);
    // Both ends must hold identical bytes here, because each uses its own copy as the base for the
    // next message.
    EXPECT_EQ(sent, received);

    // The second message changes only the float; the reader takes the rest from its base.
    RakNet::BitStream second;
    std::vector<unsigned char> sentAgain, receivedAgain;
    written.speed = 3.0f;
    written.Code(second, sentAgain, sent, false);
    // An unchanged count costs 1 bit, the changed speed 1 + 32, and the unchanged id and flag 1
    // each: 36 bits.
    EXPECT_EQ(1u + 33u + 1u + 1u, second.GetNumberOfBitsUsed());
    // This record starts from defaults, so the 7, the id and the 3 checked below can only come
    // from the received base.
    Record again;
    EXPECT_TRUE(again.Code(second, receivedAgain, received, true));
    EXPECT_EQ(7u, again.count);
    EXPECT_EQ(3.0f, again.speed);
    EXPECT_EQ(NetworkViewID::Allocated(12), again.id);
    EXPECT_EQ(3, again.flag);
}

TEST(BitstreamPackerDelta, AnExhaustedStreamYieldsTheOldValues)
{
    unsigned int base = 42;
    std::vector<unsigned char> old(4);
    std::memcpy(old.data(), &base, 4);
    RakNet::BitStream empty;
    std::vector<unsigned char> fresh;
    BitstreamPacker reader(empty, &fresh, old.data(), 4, true);
    // Differs from the base, so finding 42 afterwards proves that the failed read assigned the old
    // value.
    unsigned int value = 0;
    reader.Serialize(value);
    EXPECT_FALSE(reader.m_ReadOK);
    EXPECT_EQ(42u, value);
}

TEST(BitstreamPackerDelta, VectorsCodeAsTheirFloatsOneByOne)
{
    // A vector and a rotation against a whole base code exactly as their floats
    // coded singly, at every bit offset, through a stream reused after Reset.
    const Vector3f basePosition(1, 2, 3);
    const Quaternionf baseRotation(0, 0, 0, 1);
    // Seven floats of four bytes: the position at offset 0 and the rotation at offset 12.
    std::vector<unsigned char> base(28);
    std::memcpy(base.data(), basePosition.GetPtr(), 12);
    std::memcpy(base.data() + 12, baseRotation.GetPtr(), 16);
    // The moves cover no change, one changed component, a limit case and NaN. 3.00001f is 42 float
    // steps above 3, about 0.0000100136, so it falls just outside the 0.00001 tolerance.
    const Vector3f moves[] = {Vector3f(1, 2, 3), Vector3f(1, 2.5f, 3), Vector3f(-1, 2, 3.00001f), Vector3f(NAN, 7, 8)};
    RakNet::BitStream whole;
    // Leads of 0 to 7 bits place the values at each possible position within a byte.
    for (int lead = 0; lead < 8; ++lead)
        for (const Vector3f& move : moves)
        {
            // The reused stream must come out equal to a fresh one, so bits left from the previous
            // round would show up in the comparison below.
            whole.Reset();
            RakNet::BitStream single;
            std::vector<unsigned char> wholeState, singleState;
            for (int i = 0; i < lead; ++i)
            {
                whole.Write1();
                single.Write1();
            }
            Vector3f position = move;
            // Only y differs from the base, so the rotation takes 3 + 33 = 36 bits. With the move
            // to 2.5, which takes 35, the total is 71 bits plus the lead.
            Quaternionf rotation(0, 0.5f, 0, 1);
            BitstreamPacker packer(whole, &wholeState, base.data(), int(base.size()), false);
            packer.Serialize(position, 0.00001f);
            packer.Serialize(rotation, 0.0001f);
            BitstreamPacker one(single, &singleState, base.data(), int(base.size()), false);
            for (float value : {move.x, move.y, move.z})
                one.Serialize(value, 0.00001f);
            for (float value : {0.0f, 0.5f, 0.0f, 1.0f})
                one.Serialize(value, 0.0001f);
            ASSERT_EQ(single.GetNumberOfBitsUsed(), whole.GetNumberOfBitsUsed()) << lead;
            EXPECT_EQ(Bytes(single), Bytes(whole)) << lead << " " << move.y;
            EXPECT_EQ(one.m_Changed, packer.m_Changed);
            // The states are compared as bytes because one move contains NaN, which never equals
            // itself as a float.
            EXPECT_EQ(0, std::memcmp(singleState.data(), wholeState.data(), 28));

            // And the reader rebuilds the values from the same base.
            whole.IgnoreBits(size_t(lead));
            std::vector<unsigned char> readState;
            BitstreamPacker reader(whole, &readState, base.data(), int(base.size()), true);
            Vector3f positionBack;
            Quaternionf rotationBack;
            reader.Serialize(positionBack, 0.00001f);
            reader.Serialize(rotationBack, 0.0001f);
            EXPECT_TRUE(reader.m_ReadOK);
            // The reader must end with the writer's recorded state, including the base values kept
            // for components that were not sent.
            EXPECT_EQ(0, std::memcmp(wholeState.data(), readState.data(), 28));
        }
}

TEST(BitstreamPackerPlain, WritesEveryValueAndFailsPastTheEnd)
{
    RakNet::BitStream stream;
    // Without a state vector there are no change bits: three floats and a bool take 96 + 1 = 97
    // bits, and m_Changed is set regardless.
    BitstreamPacker writer(stream, nullptr, nullptr, 0, false);
    Vector3f position(1, 2, 3);
    bool flag = true;
    writer.Serialize(position);
    writer.Serialize(flag);
    EXPECT_TRUE(writer.m_Changed);
    EXPECT_EQ(97u, stream.GetNumberOfBitsUsed());

    BitstreamPacker reader(stream, nullptr, nullptr, 0, true);
    Vector3f back;
    bool flagBack = false;
    unsigned int extra = 0;
    reader.Serialize(back);
    reader.Serialize(flagBack);
    EXPECT_TRUE(reader.m_ReadOK);
    EXPECT_EQ(3.0f, back.z);
    EXPECT_TRUE(flagBack);
    // At most the seven padding bits of the last byte remain, too few for a 32-bit value, so
    // m_ReadOK turns false after the earlier successful reads.
    reader.Serialize(extra);
    EXPECT_FALSE(reader.m_ReadOK);
}
} // namespace bitstream_packer_tests

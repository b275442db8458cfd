/*
 * Shows on small test classes how a serializing class is written and what its virtual transfer
 * entry point records. Lamp's Transfer template names the fields, and calling
 * VirtualRedirectTransfer through an Object pointer runs it with a RecordingTransfer, whose
 * entries the tests compare as text and by their flags. DeskLamp adds no fields and TestAlpha
 * records none, which covers the inherited and the empty case. SetUp fills the type records before
 * a test produces its objects.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectTestTypes.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <string>

namespace transfer_convention_tests
{
using object_tests::TestAlpha;

struct Tint
{
    DECLARE_SERIALIZE(Tint)
    float r = 0.5f;
    uint8_t alpha = 255;
};

template <class TransferFunction> void Tint::Transfer(TransferFunction& transfer)
{
    TRANSFER(r);
    TRANSFER(alpha);
    // Marks the field just before it, here the one-byte alpha, with kAlignBytesFlag. The enclosing
    // Tint and Base entries get kAnyChildUsesAlignBytesFlag.
    transfer.Align();
}

// A serializing class built on the convention.
class Lamp : public TestAlpha
{
    OBJECT_TEST_CLASS(Lamp, TestAlpha)
    DECLARE_OBJECT_SERIALIZE()
public:
    Lamp(MemLabelId label, ObjectCreationMode mode) : TestAlpha(label, mode), m_Names(label) {}

    bool m_On = true;
    int m_Watts = 60;
    core::string m_Label;
    dynamic_array<core::string> m_Names;
    Tint m_Tint;
    PPtr<TestAlpha> m_Owner;
};

// A subclass without fields of its own: served by its base's entry points.
class DeskLamp : public Lamp
{
    OBJECT_TEST_CLASS(DeskLamp, Lamp)
    DeskLamp(MemLabelId label, ObjectCreationMode mode) : Lamp(label, mode) {}
};
} // namespace transfer_convention_tests

template <class TransferFunction> void transfer_convention_tests::Lamp::Transfer(TransferFunction& transfer)
{
    // The base goes first, so fields of a base class would stand ahead of m_On. TestAlpha adds
    // none.
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TRANSFER(m_On);
    // Has to stay directly after m_On, as it marks the field transferred last. Below m_Watts it
    // would mark that one instead, and the flag checks would fail.
    transfer.Align();
    TRANSFER(m_Watts);
    TRANSFER(m_Label);
    TRANSFER(m_Names);
    TRANSFER(m_Tint);
    // Called directly because the reference passes kStrongPPtrMask as a third argument, which the
    // one-argument TRANSFER has no place for.
    transfer.Transfer(m_Owner, "m_Owner", kStrongPPtrMask);
}
IMPLEMENT_OBJECT_SERIALIZE(transfer_convention_tests::Lamp)

namespace transfer_convention_tests
{
class TransferConvention : public testing::Test
{
protected:
    void SetUp() override
    {
        // The base records come first: Lamp's record takes TestAlpha's as its base, and DeskLamp's
        // then takes Lamp's.
        object_tests::SetUpTestTypes();
        Lamp::TypeRecord() = object_tests::MakeTestType(&TestAlpha::TypeRecord(), &ProduceHelper<Lamp, false>::Produce,
                                                        "Lamp", 900010, 1102, 1, false, int32_t(sizeof(Lamp)));
        DeskLamp::TypeRecord() =
            object_tests::MakeTestType(&Lamp::TypeRecord(), &ProduceHelper<DeskLamp, false>::Produce, "DeskLamp",
                                       900011, 1102, 1, false, int32_t(sizeof(DeskLamp)));
    }
};

TEST_F(TransferConvention, VirtualEntryPoint_RecordsFieldsInOrderUnderBase)
{
    Lamp* lamp = Object::Produce<Lamp>();
    ASSERT_NE(nullptr, lamp);
    lamp->m_Label = "desk";
    lamp->m_Names.push_back(core::string("a"));
    lamp->m_Names.push_back(core::string("bc"));
    // Pointing the lamp at itself gives the reference a live object whose instance ID the test
    // knows. That ID is expected in m_FileID, with m_PathID at 0.
    lamp->m_Owner = lamp;

    RecordingTransfer transfer;
    static_cast<Object*>(lamp)->VirtualRedirectTransfer(transfer);

    const std::string owner = std::to_string(lamp->GetInstanceID());
    // Each level of nesting is indented by two spaces, and types go by their serialized names,
    // such as UInt8 for uint8_t.
    const std::string expected = "Base (Lamp)\n"
                                 "  m_On (bool) = 1\n"
                                 "  m_Watts (int) = 60\n"
                                 "  m_Label (string) = desk\n"
                                 "  m_Names (vector)\n"
                                 "    Array (Array)\n"
                                 "      size (int) = 2\n"
                                 "      data (string) = a\n"
                                 "      data (string) = bc\n"
                                 "  m_Tint (Tint)\n"
                                 "    r (float) = 0.5\n"
                                 "    alpha (UInt8) = 255\n"
                                 "  m_Owner (PPtr<TestAlpha>)\n"
                                 "    m_FileID (int) = " +
                                 owner +
                                 "\n"
                                 "    m_PathID (SInt64) = 0\n";
    EXPECT_EQ(expected, transfer.Dump().c_str());

    const RecordingTransfer::Entry* base = transfer.Find("Base");
    EXPECT_EQ(3, base->version);
    EXPECT_NE(0u, base->metaFlags & kAnyChildUsesAlignBytesFlag);
    EXPECT_NE(0u, transfer.Find("m_On")->metaFlags & kAlignBytesFlag);
    EXPECT_EQ(0u, transfer.Find("m_Watts")->metaFlags & kAlignBytesFlag);
    EXPECT_NE(0u, transfer.Find("alpha")->metaFlags & kAlignBytesFlag);
    EXPECT_NE(0u, transfer.Find("m_Tint")->metaFlags & kAnyChildUsesAlignBytesFlag);
    // Flags pass down to the reference's fields.
    EXPECT_EQ(uint32_t(kStrongPPtrMask | kPPtrFieldFlags), transfer.Find("m_FileID")->metaFlags);
    DestroySingleObject(lamp);
}

TEST_F(TransferConvention, SubclassWithoutFields_IsRecordedUnderItsOwnName)
{
    DeskLamp* lamp = Object::Produce<DeskLamp>();
    RecordingTransfer transfer;
    static_cast<Object*>(lamp)->VirtualRedirectTransfer(transfer);
    ASSERT_FALSE(transfer.GetEntries().empty());
    // The recorded type name comes from the object's own type, though Lamp's Transfer supplies the
    // fields.
    EXPECT_STREQ("DeskLamp", transfer.GetEntries()[0].typeName.c_str());
    EXPECT_STREQ("60", transfer.ValueOf("m_Watts"));
    DestroySingleObject(lamp);
}

TEST_F(TransferConvention, ObjectWithoutSerializedFields_RecordsNothing)
{
    TestAlpha* object = Object::Produce<TestAlpha>();
    RecordingTransfer transfer;
    static_cast<Object*>(object)->VirtualRedirectTransfer(transfer);
    // Not even a Base entry is expected, so code that looks for one must allow for its absence.
    EXPECT_TRUE(transfer.GetEntries().empty());
    DestroySingleObject(object);
}
} // namespace transfer_convention_tests

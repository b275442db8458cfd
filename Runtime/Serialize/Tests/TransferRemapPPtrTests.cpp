/*
 * Checks that the remap transfer hands the PPtr fields of a nested value to a GenerateIDFunctor in
 * field order, and stores the returned ids only when write-back is on. The test fills a value with
 * ids 1 to 5, transfers a copy once per mode, then compares the calls the functor recorded and the
 * ids left in the copy.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferKinds.h"

namespace remap_pptr_tests
{
struct Holder
{
    DECLARE_SERIALIZE(Holder)
    PPtr<Object> weak;
    PPtr<Object> strong;
};
template <class TransferFunction> void Holder::Transfer(TransferFunction& transfer)
{
    TRANSFER(weak);
    // Only this field gets the strong mask, so id 5 is expected with the flag and its sibling
    // weak, id 4, with 0.
    transfer.Transfer(strong, "strong", kStrongPPtrMask);
}

struct References
{
    DECLARE_SERIALIZE(References)
    int32_t number = 5;
    core::string text;
    PPtr<Object> single;
    dynamic_array<PPtr<Object>> list{kMemTempAlloc};
    Holder holder;
};
template <class TransferFunction> void References::Transfer(TransferFunction& transfer)
{
    TRANSFER(number);
    TRANSFER(text);
    TRANSFER(single);
    transfer.Transfer(list, "list", kStrongPPtrMask);
    TRANSFER(holder);
}

// Records (id, flags) and maps every id to id + 100.
class OffsetFunctor : public GenerateIDFunctor
{
public:
    int GenerateInstanceID(int instanceID, uint32_t metaFlags) override
    {
        // Masking drops the other meta flag bits, so the comparison depends on strong versus weak
        // alone.
        calls.push_back(std::make_pair(instanceID, metaFlags & kStrongPPtrMask));
        return instanceID + 100;
    }
    std::vector<std::pair<int, uint32_t>> calls;
};

TEST(TransferRemapPPtr, VisitsEveryReferenceWithAccumulatedFlags)
{
    References value;
    value.single.SetInstanceID(1);
    value.list.push_back(PPtr<Object>(2));
    value.list.push_back(PPtr<Object>(3));
    value.holder.weak.SetInstanceID(4);
    value.holder.strong.SetInstanceID(5);

    for (bool writeBack : {false, true})
    {
        References copy = value;
        OffsetFunctor functor;
        RemapPPtrTransfer transfer(kNoTransferInstructionFlags, writeBack);
        transfer.SetGenerateIDFunctor(&functor);
        transfer.Transfer(copy, "Base");
        const std::vector<std::pair<int, uint32_t>> expected = {
            {1, 0}, {2, kStrongPPtrMask}, {3, kStrongPPtrMask}, {4, 0}, {5, kStrongPPtrMask}};
        EXPECT_EQ(expected, functor.calls);
        // With write-back id 3 becomes 103; without it the functor sees the same ids but the copy
        // keeps them.
        const int shift = writeBack ? 100 : 0;
        EXPECT_EQ(1 + shift, copy.single.GetInstanceID());
        EXPECT_EQ(3 + shift, copy.list[1].GetInstanceID());
        EXPECT_EQ(5 + shift, copy.holder.strong.GetInstanceID());
        EXPECT_EQ(5, copy.number);
    }
}
} // namespace remap_pptr_tests

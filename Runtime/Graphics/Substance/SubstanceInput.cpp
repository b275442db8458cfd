/*
 * Turns input values into what the kit can take, and handles how inputs are stored, copied and
 * clamped. The type helpers say how many components a kit type has and whether they are integers,
 * and ClampSubstanceInputValues uses them to decide which scalars to touch. Conversions to
 * integers go through SubstanceFloatToInt, so odd floats give defined results. Copies of an input
 * share one counted UTF-32 string, and SetSharedString is the single place where a copy gives up
 * its share.
 */
#include "Runtime/Graphics/Substance/SubstanceInput.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Utilities/UTF8.h"

#include <cmath>
#include <limits>

int GetSubstanceInputComponentCount(int internalType)
{
    // Indexed by kit type: type 2 has 3 components and type 9 also has 3. Types 5 to 7 and values
    // outside 0..10 give 0, which makes the component loop in ClampSubstanceInputValues do
    // nothing.
    static const int kCounts[11] = {1, 2, 3, 4, 1, 0, 0, 0, 2, 3, 4};
    return internalType >= 0 && internalType <= 10 ? kCounts[internalType] : 0;
}

bool IsSubstanceIntegerType(int internalType)
{
    return internalType == 4 || (internalType >= 8 && internalType <= 10);
}

bool IsSubstanceSizeOrSeedInput(const core::string& name)
{
    return name == "$outputsize" || name == "$randomseed";
}

int32_t SubstanceFloatToInt(float value)
{
    // NaN compares false with everything, so it would slip past both range checks below and reach
    // the cast.
    if (std::isnan(value))
        return 0;
    // 2147483648.0f is 2^31; the largest int32_t has no exact float, so the test is against the
    // first value that no longer fits. Casting an out-of-range float is undefined behaviour, hence
    // both checks before the cast, which turns 3.9 into 3 and -3.9 into -3.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

template <class TransferFunction> void SubstanceValue::Transfer(TransferFunction& transfer)
{
    // Each component is stored under its own name rather than as an array; the names and their
    // order belong to the serialized layout.
    transfer.Transfer(scalar[0], "scalar[0]");
    transfer.Transfer(scalar[1], "scalar[1]");
    transfer.Transfer(scalar[2], "scalar[2]");
    transfer.Transfer(scalar[3], "scalar[3]");
    TRANSFER(texture);
    TRANSFER(stringvalue);
}
INSTANTIATE_TEMPLATE_TRANSFER(SubstanceValue)

template <class TransferFunction> void SubstanceEnumItem::Transfer(TransferFunction& transfer)
{
    TRANSFER(value);
    TRANSFER(text);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(SubstanceEnumItem)

template <class TransferFunction> void SubstanceInput::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the serialized layout. linkedIdentifier and sharedString are not
    // transferred, so reading leaves them as they were.
    TRANSFER(name);
    TRANSFER(label);
    TRANSFER(group);
    TRANSFER(visibleIf);
    TRANSFER(type);
    TRANSFER(value);
    TRANSFER(internalType);
    TRANSFER(internalIndex);
    TRANSFER(internalIdentifier);
    TRANSFER(componentLabels);
    transfer.Align();
    TRANSFER(minimum);
    TRANSFER(maximum);
    TRANSFER(step);
    TRANSFER(flags);
    TRANSFER(alteredTexturesUID);
    TRANSFER(enumValues);
    transfer.Align();
    // For example, stored flags 0x14 become 0x18: the hint bit 0x4 goes, the clamp bit 0x10 stays
    // and 0x8 is added.
    if (transfer.IsReading())
        // Every input is applied at the first pass.
        flags = (flags & ~uint32_t(kSubstanceInputHintAlways)) | kSubstanceInputApplyNext;
}
INSTANTIATE_TEMPLATE_TRANSFER(SubstanceInput)

SubstanceUTF32StringShared* SubstanceUTF32StringShared::Create(const core::string& text)
{
    // The new object starts with a count of 1, which belongs to the caller. Empty text still
    // yields the terminator, so GetCodePoints has one element to point at.
    SubstanceUTF32StringShared* shared = ORRERY_NEW(SubstanceUTF32StringShared, kMemSubstance)();
    ConvertUTF8toUTF32(text, shared->codePoints);
    shared->codePoints.push_back(0);
    return shared;
}

void SubstanceUTF32StringShared::Retain()
{
    // relaxed: a new share is taken from one already held.
    referenceCount.fetch_add(1, std::memory_order_relaxed);
}

void SubstanceUTF32StringShared::Release()
{
    // acq_rel: the last releaser sees every other holder's use before freeing.
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        auto* self = this;
        ORRERY_DELETE(self, kMemSubstance);
    }
}

SubstanceInput::SubstanceInput(const SubstanceInput& other)
{
    CopyFromSubstanceInput(other);
}

SubstanceInput& SubstanceInput::operator=(const SubstanceInput& other)
{
    if (this != &other)
        CopyFromSubstanceInput(other);
    return *this;
}

SubstanceInput::~SubstanceInput()
{
    SetSharedString(nullptr);
}

void SubstanceInput::SetSharedString(SubstanceUTF32StringShared* shared)
{
    // No reference is added here, so a caller that wants to keep its own share must call Retain
    // first.
    if (sharedString != nullptr)
        sharedString->Release();
    sharedString = shared;
}

void SubstanceInput::CopyFromSubstanceInput(const SubstanceInput& other)
{
    name = other.name;
    label = other.label;
    group = other.group;
    visibleIf = other.visibleIf;
    type = other.type;
    value = other.value;
    internalType = other.internalType;
    internalIndex = other.internalIndex;
    internalIdentifier = other.internalIdentifier;
    linkedIdentifier = other.linkedIdentifier;
    // Retained before SetSharedString drops the old share: when both inputs already hold the same
    // string, the count cannot reach 0 in between.
    if (other.sharedString != nullptr)
        other.sharedString->Retain();
    SetSharedString(other.sharedString);
    componentLabels = other.componentLabels;
    minimum = other.minimum;
    maximum = other.maximum;
    step = other.step;
    enumValues = other.enumValues;
    flags = other.flags;
    alteredTexturesUID = other.alteredTexturesUID;
}

void ClampSubstanceInputValues(const SubstanceInput& input, SubstanceValue& value)
{
    if (input.type == kSubstanceTypeEnum && !input.enumValues.empty())
    {
        // Enumerations truncate instead of rounding, so 2.9 looks for item 2. With items 1, 2 and
        // 4, a value of 5 matches none and becomes 1, the first item. An enumeration without items
        // is handled as plain components below.
        const int32_t chosen = SubstanceFloatToInt(value.scalar[0]);
        for (const SubstanceEnumItem& item : input.enumValues)
            if (item.value == chosen)
                return;
        value.scalar[0] = float(input.enumValues.front().value);
        return;
    }
    const int count = GetSubstanceInputComponentCount(input.internalType);
    const bool integer = IsSubstanceIntegerType(input.internalType);
    const bool clamp = (input.flags & kSubstanceInputClamp) != 0;
    for (int i = 0; i < count; ++i)
    {
        float& component = value.scalar[i];
        if (integer)
        {
            // 2.7 becomes 3.2 and then 3. The limits are truncated to integers too, so an unset
            // maximum of FLT_MAX saturates to the largest int32_t.
            int32_t v = SubstanceFloatToInt(component + 0.5f);
            if (clamp)
            {
                const int32_t low = SubstanceFloatToInt(input.minimum), high = SubstanceFloatToInt(input.maximum);
                v = v < low ? low : (v > high ? high : v);
            }
            component = float(v);
        }
        else if (clamp)
            component =
                component < input.minimum ? input.minimum : (component > input.maximum ? input.maximum : component);
    }
}

#pragma once
// One named input of a procedural material: its value, range, enumeration
// items, kit type and the outputs it alters, with the rules that clamp a value
// set from outside and turn stored floats into the kit's integers.
//
//   SubstanceValue value;  value.scalar[0] = 2.7f;
//   ClampSubstanceInputValues(input, value);       // enumerations snap to an item
//   int32_t kitValue = SubstanceFloatToInt(value.scalar[0]);   // NaN 0, saturating
//
// Plain values; copies share the UTF-32 string by an atomic count, so copies
// may be released on the main thread and on the procedural-texture worker.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <set>
#include <vector>

class Texture2D;

enum SubstanceInputFlags : uint32_t
{
    kSubstanceInputNeverHinted = 0x1,
    kSubstanceInputChanged = 0x2,
    kSubstanceInputHintAlways = 0x4,
    kSubstanceInputApplyNext = 0x8,
    kSubstanceInputClamp = 0x10,
};

// Script-facing kinds the code tells apart.
enum
{
    kSubstanceTypeEnum = 7,
    kSubstanceTypeTexture = 8,
    kSubstanceTypeString = 9,
};

// Components of a kit input type (0..3 floats, 4 and 8..10 integers); 0 for the rest.
int GetSubstanceInputComponentCount(int internalType);
bool IsSubstanceIntegerType(int internalType);
// "$outputsize" and "$randomseed": fixed as constants when a material links with flag 0x20.
bool IsSubstanceSizeOrSeedInput(const core::string& name);
// Truncation toward zero that reads NaN as 0 and saturates out-of-range values.
int32_t SubstanceFloatToInt(float value);

struct SubstanceValue
{
    DECLARE_SERIALIZE(SubstanceValue)
    float scalar[4] = {0, 0, 0, 0};
    PPtr<Texture2D> texture;
    core::string stringvalue;
};

struct SubstanceEnumItem
{
    DECLARE_SERIALIZE(SubstanceEnumItem)
    int32_t value = 0;
    core::string text;
};

// A UTF-32 copy of a string value handed to the kit (0-terminated).
struct SubstanceUTF32StringShared
{
    static SubstanceUTF32StringShared* Create(const core::string& text);
    void Retain();
    void Release();
    const uint32_t* GetCodePoints() const { return codePoints.data(); }

    std::atomic<int32_t> referenceCount{1};
    dynamic_array<uint32_t> codePoints;
};

struct SubstanceInput
{
    DECLARE_SERIALIZE(SubstanceInput)
    SubstanceInput() = default;
    SubstanceInput(const SubstanceInput& other);
    SubstanceInput& operator=(const SubstanceInput& other);
    ~SubstanceInput();
    void CopyFromSubstanceInput(const SubstanceInput& other);
    // Drops this copy's share of the string and holds `shared` (taking it over).
    void SetSharedString(SubstanceUTF32StringShared* shared);

    core::string name, label, group, visibleIf;
    int32_t type = 1;
    SubstanceValue value;
    int32_t internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    uint32_t linkedIdentifier = 0;
    SubstanceUTF32StringShared* sharedString = nullptr;
    std::vector<core::string> componentLabels;
    float minimum = -FLT_MAX;
    float maximum = FLT_MAX;
    float step = 0;
    std::vector<SubstanceEnumItem> enumValues;
    uint32_t flags = kSubstanceInputApplyNext;
    std::set<uint32_t> alteredTexturesUID;
};

// Enumerations snap to an item; integer components round half up (saturating)
// and, with the clamp flag, every component is clamped to the range.
void ClampSubstanceInputValues(const SubstanceInput& input, SubstanceValue& value);

#pragma once
// The stored targets of a clip's muscle-clip curves: one generic binding per
// animated property (covering one or more consecutive curves), and the table of
// objects whose indices the object-reference curves hold.
//
//   OrreryEngine::Animation::AnimationClipBindingConstant& constant = clip.GetBindingConstant();
//   for (const OrreryEngine::Animation::GenericBinding& binding : constant.genericBindings)
//       if (binding.isPPtrCurve) ...             // values index constant.pptrCurveMapping
//
// Plain records, read and written with their clip.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <cstdint>
#include <type_traits>

namespace OrreryEngine
{
namespace Animation
{
struct GenericBinding
{
    uint32_t path = 0;      // CRC-32 of the target's path below the animated root
    uint32_t attribute = 0; // channel, muscle index or property hash, by kind
    PPtr<::Object> script;
    int32_t typeID = -1; // persistent type id of the target component
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;
    uint8_t isDiscreteIntCurve = 0; // an enum field of a script; not stored

    static const char* GetTypeString() { return "GenericBinding"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(script, "script");
        bool typeRead = false;
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            // Version 1 stored the component's type itself.
            if (transfer.IsVersionSmallerOrEqual(1))
            {
                const Orrery::Type* type = nullptr;
                transfer.Transfer(type, "classID");
                if (transfer.DidReadLastTransfer())
                    typeID = serialize_traits_detail::PersistentTypeIDOf(type);
                typeRead = true;
            }
        }
        if (!typeRead)
            transfer.Transfer(typeID, "typeID");
        transfer.Transfer(customType, "customType");
        transfer.Transfer(isPPtrCurve, "isPPtrCurve");
        transfer.Align();
    }
};

struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
    dynamic_array<PPtr<::Object>> pptrCurveMapping{kMemDynamicArray};

    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
        transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
    }
    void Clear()
    {
        genericBindings.clear();
        pptrCurveMapping.clear();
    }
};
} // namespace Animation
} // namespace OrreryEngine

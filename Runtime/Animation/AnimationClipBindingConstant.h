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
#include "Runtime/BaseClasses/AnimationBinding.h"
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

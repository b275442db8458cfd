#pragma once
// The two records every animatable property meets: the stored target of one curve
// (GenericBinding, serialized with its clip) and that target resolved on one object
// (BoundCurve). They sit this low because components of every layer serve their own
// properties through IAnimationBinding (Runtime/Interfaces/IAnimation.h).
//
//   GenericBinding binding;                         // path 0, attribute 0, typeID -1
//   BoundCurve bound;                               // every field 0: unbound
//   if (const Orrery::Type* type = custom.BindValue(light, binding, bound))
//       custom.SetFloatValue(bound, 2.0f);
//
// A custom binding may keep its own value (a property index) in the target address;
// SetBoundCurveCustomIndex and GetBoundCurveCustomIndex store one there.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <cstdint>
#include <type_traits>

class Object;
class IAnimationBinding;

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

struct BoundCurve
{
    void* targetPtr = nullptr; // the field's address; a custom binding's own value
    uint32_t bindType = 0;     // 0 unbound; see GenericAnimationBindingCache
    IAnimationBinding* customBinding = nullptr;
    Object* targetObject = nullptr;
};

inline void SetBoundCurveCustomIndex(BoundCurve& bound, int32_t index)
{
    bound.targetPtr = reinterpret_cast<void*>(intptr_t(index));
}
inline int32_t GetBoundCurveCustomIndex(const BoundCurve& bound)
{
    return int32_t(reinterpret_cast<intptr_t>(bound.targetPtr));
}
} // namespace Animation
} // namespace OrreryEngine

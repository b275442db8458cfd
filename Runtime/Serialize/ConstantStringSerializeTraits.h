#pragma once
// A ConstantString field serializes as a "string" field:
//
//   #include "Runtime/Serialize/ConstantStringSerializeTraits.h"
//   transfer.Transfer(m_PropertyName, "m_PropertyName");
//
// Reading goes through a temporary core string under "String" and then assigns
// the text, so common names end up pointing into the common-string buffer.
// Serialization code (object layer) includes this; core code does not.
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Core/Containers/ConstantString.h"
#include "Runtime/Core/Containers/String.h"

template <> struct SerializeTraits<ConstantString> : SerializeTraitsBase<ConstantString>
{
    static constexpr bool kIsContainer = true;
    static const char* GetTypeString() { return "string"; }
    template <class TransferFunction> static void Transfer(ConstantString& data, TransferFunction& transfer)
    {
        core::string text(kMemString);
        if (!transfer.IsReading())
            text.assign(data.c_str());
        SerializeTraits<core::string>::Transfer(text, transfer);
        if (transfer.IsReading())
            data.assign(text.c_str(), kMemString);
    }
};

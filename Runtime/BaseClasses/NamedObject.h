#pragma once
// The base of every asset that carries a name (meshes, textures, materials, ...).
//
//   class Mesh : public NamedObject
//   {
//       DECLARE_RUNTIME_CLASS(Mesh, NamedObject)
//       DECLARE_OBJECT_SERIALIZE()
//       ...
//   };
//   mesh->SetName("Rock");            // stored under the object's memory label
//   const char* name = mesh->GetName();
//
// The name is a ConstantString, so common names and copies cost no allocation.
// A subclass's Transfer calls Super::Transfer first, which transfers "m_Name".
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Core/Containers/ConstantString.h"
#include "Runtime/Core/Containers/String.h"

class NamedObject : public EditorExtension
{
    DECLARE_RUNTIME_CLASS(NamedObject, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    NamedObject(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    ~NamedObject() override;

    const char* GetName() const override { return m_Name.c_str(); }
    // Stores the text when it differs from the current name; null counts as "".
    void SetName(const char* name) override;

private:
    ConstantString m_Name;
};

// In the header so that every transfer kind instantiates the same rules.
template <class TransferFunction> void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Meta flag 1 on the field itself, as stored type trees expect.
    const uint32_t kNameFieldFlags = kTransferReferenceOrStringArray;
    if (transfer.IsReading())
    {
        core::string name(kMemString);
        transfer.Transfer(name, "m_Name", kNameFieldFlags);
        m_Name.assign(name.c_str(), GetMemoryLabel());
    }
    else
    {
        // Refers to the name's characters without copying them.
        core::string name = core::string::create_from_external(m_Name.c_str());
        transfer.Transfer(name, "m_Name", kNameFieldFlags);
    }
}

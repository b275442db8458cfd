#pragma once
// How internal-call bindings take their arguments: a receiver's engine object,
// strings as UTF-8, arrays viewed in place.
//
//   Obj Camera_CUSTOM_Render(Obj self, Obj name, Obj matrices)
//   {
//       Camera& camera = *ScriptingObjectOfType<Camera>(self);     // NullReferenceException when dead
//       Marshalling::StringMarshaller text(ToScriptingString(name));
//       Marshalling::ArrayMarshaller<Matrix4x4f> view(scripting_cast_object_to_array(matrices),
//                                                     GetCoreScriptingClasses().matrix4x4);
//       dynamic_array<Matrix4x4f> values = view.ToContainer();     // the array's own storage
//       camera.Render(text.Get(), values);
//   }
//
// A view never outlives the call (the managed array stays reachable through the
// argument). ToContainer refuses, with ArgumentException, an array whose elements
// are not of the native element's size and kind, or whose expected element class
// differs, so a binding never reads past the managed array. Main thread.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBridge.h"

#include <cstddef>
#include <type_traits>

// A managed string passed to an internal call.
class ICallString
{
public:
    explicit ICallString(ScriptingStringPtr text = nullptr) : m_String(text) {}
    bool IsNull() const { return m_String == nullptr; }
    // Code units, 0 for null.
    int Utf16CodeUnits() const { return m_String ? scripting_string_length(m_String) : 0; }
    const uint16_t* GetRawCharBuffer() const { return m_String ? scripting_string_chars(m_String) : nullptr; }
    // The empty text for null.
    core::string ToUTF8() const { return scripting_cpp_string_for(m_String); }

private:
    ScriptingStringPtr m_String;
};

// The engine object of type T behind a managed reference.
template <class T> class ScriptingObjectOfType
{
public:
    explicit ScriptingObjectOfType(ScriptingObjectPtr object) : m_Object(object) {}
    ScriptingObjectPtr GetScriptingObject() const { return m_Object; }
    // Null for a null or dead reference, or one of another type.
    T* GetPtr() const
    {
        Object* object = Scripting::GetCachedPtrFromScriptingWrapper(m_Object);
        return object && object->Is<T>() ? static_cast<T*>(object) : nullptr;
    }
    // Raises NullReferenceException (empty message) rather than return null.
    T& GetReference() const;
    T* operator->() const { return &GetReference(); }
    T& operator*() const { return GetReference(); }

private:
    ScriptingObjectPtr m_Object;
};

namespace Marshalling
{
// A new NullReferenceException with an empty message; the object is not used.
ScriptingExceptionPtr CreateNullExceptionForOrreryEngineObject(ScriptingObjectPtr object);
[[noreturn]] void RaiseNullReceiver();

class StringMarshaller
{
public:
    explicit StringMarshaller(ScriptingStringPtr text = nullptr) : m_String(text), m_Marshalled(false) {}
    // Converts once, on first use; a null string stays the empty text.
    void EnsureMarshalled()
    {
        if (m_String && !m_Marshalled)
        {
            m_Marshalled = true;
            m_Text = scripting_cpp_string_for(m_String);
        }
    }
    bool IsNull() const { return m_String == nullptr; }
    const core::string& Get()
    {
        EnsureMarshalled();
        return m_Text;
    }
    const char* c_str() { return Get().c_str(); }

private:
    ScriptingStringPtr m_String;
    bool m_Marshalled;
    core::string m_Text;
};

namespace marshalling_detail
{
// Raises ArgumentException unless the array's elements are nativeSize bytes of
// the expected kind (and class, when one is given). True for a non-empty array.
bool CheckArrayElements(ScriptingArrayPtr array, ScriptingClassPtr expectedElementClass, size_t nativeSize,
                        bool nativeIsReference);
} // namespace marshalling_detail

// TNative: the native element of the same layout as the managed one (a value
// type's fields, or ScriptingObjectPtr for reference elements).
template <class TNative> class ArrayMarshaller
{
public:
    explicit ArrayMarshaller(ScriptingArrayPtr array, ScriptingClassPtr expectedElementClass = nullptr)
        : m_Array(array), m_ElementClass(expectedElementClass)
    {
    }
    ScriptingArrayPtr GetArray() const { return m_Array; }
    uintptr_t Length() const { return scripting_array_length_safe(m_Array); }

    // The elements in place, not owned: destroying the container frees nothing.
    // Empty for a null or empty array.
    dynamic_array<TNative> ToContainer() const
    {
        dynamic_array<TNative> view;
        if (marshalling_detail::CheckArrayElements(m_Array, m_ElementClass, sizeof(TNative),
                                                   std::is_pointer_v<TNative>))
        {
            TNative* begin = static_cast<TNative*>(scripting_array_element_ptr(m_Array, 0, int(sizeof(TNative))));
            view.assign_external(begin, begin + scripting_array_length(m_Array));
        }
        return view;
    }

private:
    ScriptingArrayPtr m_Array;
    ScriptingClassPtr m_ElementClass;
};
} // namespace Marshalling

template <class T> T& ScriptingObjectOfType<T>::GetReference() const
{
    T* object = GetPtr();
    if (!object)
        Marshalling::RaiseNullReceiver();
    return *object;
}

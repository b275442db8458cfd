#pragma once
// The UI properties' setters store a new value only when it differs from the
// stored one, and say whether they did, so the caller marks what depends on it:
//
//   void set_spacing(float value) { if (SetPropertyUtility::SetStruct(m_Spacing, value)) SetDirty(); }
//
// Values compare with ==, floats exactly, references by identity.
namespace OrreryEngine::UI
{
struct SetPropertyUtility
{
    template <class T> static bool SetStruct(T& field, T value)
    {
        if (field == value)
            return false;
        field = value;
        return true;
    }
    template <class T> static bool SetClass(T*& field, T* value) { return SetStruct(field, value); }
    // Colours compare channel by channel, exactly.
    template <class C> static bool SetColor(C& field, C value)
    {
        if (field.r == value.r && field.g == value.g && field.b == value.b && field.a == value.a)
            return false;
        field = value;
        return true;
    }
};
} // namespace OrreryEngine::UI

#pragma once
// The engine's core script classes: the frame clock and device queries (Time,
// SystemInfo, SystemClock, Touch, TrackedReference), the real-time wait and the
// asynchronous-operation handle (beside EngineClasses.h's yield instructions,
// coroutine handle and SetupCoroutine), the binding attributes and small
// utilities.
//
//   corvid::IEnumerator* Blink()                        // a coroutine written in C++
//   {
//       co_yield OrreryEngine::NewWaitForSeconds(0.5f);   // scaled game time
//       co_yield OrreryEngine::NewWaitForSecondsRealtime(1.0f);
//       float t = OrreryEngine::Time::get_time();
//   }
//
//   RegisterEngineCoreClasses(image);   // while "OrreryEngine.CoreModule.dll" is populated
//
// Members reach the engine only through CoreInternalCalls.def. Main thread,
// except where a member says otherwise.
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Math/Touch.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "corvid/ClassLibrary.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace OrreryEngine
{
class Time : public corvid::Object
{
public:
    static float get_time();
    static float get_timeSinceLevelLoad();
    static float get_deltaTime();
    static float get_unscaledTime();
    static float get_unscaledDeltaTime();
    static float get_fixedDeltaTime();
    static float get_timeScale();
    static void set_timeScale(float value);
    static int32_t get_frameCount();
    static float get_realtimeSinceStartup();
};

class SystemInfo : public corvid::Object
{
public:
    static corvid::String* get_operatingSystem();
    static int32_t get_operatingSystemFamily();
    static int32_t get_graphicsShaderLevel();
    static bool get_supportsRenderTextures();
    static bool get_supportsImageEffects();
    static bool get_supports3DTextures();
    static bool get_supportsComputeShaders();
    static bool SupportsRenderTextureFormat(int32_t format);
    static corvid::String* get_deviceModel();
    static bool get_supportsGyroscope();
};

class SystemClock : public corvid::Object
{
public:
    // The current local date and time.
    static corvid::DateTime get_now();
};

// The base of script objects that mirror a native object by pointer.
class TrackedReference : public corvid::Object
{
public:
    corvid::IntPtr m_Ptr;

    static bool op_Equality(TrackedReference* x, TrackedReference* y);
    static bool op_Inequality(TrackedReference* x, TrackedReference* y) { return !op_Equality(x, y); }
    bool Equals(corvid::Object* other);
    int32_t GetHashCode();
};

// Waits in real time: the time scale neither stretches nor shortens it.
class WaitForSecondsRealtime : public CustomYieldInstruction
{
public:
    float m_WaitTime = 0.0f;
    void Construct(float seconds);
    bool get_keepWaiting();
};

// The handle of an asynchronous engine operation.
class AsyncOperation : public YieldInstruction
{
public:
    corvid::IntPtr m_Ptr;
    corvid::MulticastDelegate* m_completeCallback = nullptr; // takes the operation

    // The engine calls it when the operation completes: the callback runs once.
    void InvokeCompletionEvent();
};

// Binding and editor attributes: data for tools and the binding generator.
class NativeMethodAttribute : public corvid::Attribute
{
public:
    corvid::String* m_Name = nullptr;
    bool m_IsThreadSafe = false;
    bool m_IsFreeFunction = false;
    bool m_ThrowsException = false;
    bool m_HasExplicitThis = false;

    void Construct() {}
    void ConstructWithName(corvid::String* name);
    void ConstructWithNameAndFreeFunction(corvid::String* name, bool isFreeFunction);
    corvid::String* get_Name() { return m_Name; }
    void set_Name(corvid::String* name) { m_Name = name; }
    bool get_IsThreadSafe() { return m_IsThreadSafe; }
    void set_IsThreadSafe(bool value) { m_IsThreadSafe = value; }
    bool get_IsFreeFunction() { return m_IsFreeFunction; }
    void set_IsFreeFunction(bool value) { m_IsFreeFunction = value; }
    bool get_ThrowsException() { return m_ThrowsException; }
    void set_ThrowsException(bool value) { m_ThrowsException = value; }
    bool get_HasExplicitThis() { return m_HasExplicitThis; }
    void set_HasExplicitThis(bool value) { m_HasExplicitThis = value; }
};
class FreeFunctionAttribute : public NativeMethodAttribute
{
public:
    void Construct() { m_IsFreeFunction = true; }
    void ConstructWithName(corvid::String* name);
};
class ThreadSafeAttribute : public NativeMethodAttribute
{
public:
    void Construct() { m_IsThreadSafe = true; }
};
class NativePropertyAttribute : public NativeMethodAttribute
{
};
class NativeNameAttribute : public corvid::Attribute
{
public:
    corvid::String* m_Name = nullptr;
    void Construct(corvid::String* name);
    corvid::String* get_Name() { return m_Name; }
};
class NativeConditionalAttribute : public corvid::Attribute
{
public:
    corvid::String* m_Condition = nullptr;
    bool m_Enabled = false;
    void Construct(corvid::String* condition)
    {
        m_Condition = condition;
        m_Enabled = true;
    }
};
class NativeHeaderAttribute : public corvid::Attribute
{
public:
    corvid::String* m_Header = nullptr;
    void Construct(corvid::String* header);
    corvid::String* get_Header() { return m_Header; }
};
class NativeTypeAttribute : public corvid::Attribute
{
public:
    corvid::String* m_Header = nullptr;
    int32_t m_CodegenOptions = 0;
    void Construct() { m_CodegenOptions = 0; }
    void ConstructWithHeader(corvid::String* header);
    corvid::String* get_Header() { return m_Header; }
    int32_t get_CodegenOptions() { return m_CodegenOptions; }
};
class NativeThrowsAttribute : public corvid::Attribute
{
public:
    bool m_ThrowsException = false;
    void Construct() { m_ThrowsException = true; }
};
class StaticAccessorAttribute : public corvid::Attribute
{
public:
    corvid::String* m_Name = nullptr;
    int32_t m_Type = 0;
    void Construct(corvid::String* name, int32_t type)
    {
        m_Name = name;
        m_Type = type;
    }
};
class TextAreaAttribute : public corvid::Attribute
{
public:
    int32_t m_MinLines = 0;
    int32_t m_MaxLines = 0;
    void Construct(int32_t minLines, int32_t maxLines)
    {
        m_MinLines = minLines;
        m_MaxLines = maxLines;
    }
};
class TooltipAttribute : public corvid::Attribute
{
public:
    corvid::String* m_Tooltip = nullptr;
    void Construct(corvid::String* tooltip) { m_Tooltip = tooltip; }
};
enum class TypeInferenceRules : int32_t
{
    TypeReferencedByFirstArgument = 0,
    TypeReferencedBySecondArgument = 1,
    ArrayOfTypeReferencedByFirstArgument = 2,
    TypeOfFirstArgument = 3
};
class TypeInferenceRuleAttribute : public corvid::Attribute
{
public:
    corvid::String* m_Rule = nullptr;
    // The rule's text form: its member name, or the number for another value.
    void ConstructWithRule(TypeInferenceRules rule);
    void ConstructWithText(corvid::String* rule) { m_Rule = rule; }
    corvid::String* ToString() { return m_Rule; }
};

// Utilities the engine's own script code uses.
class OrreryString : public corvid::Object
{
public:
    // Composite formatting: "{0}", "{1:F2}", "{{" and "}}"; a missing argument
    // raises FormatException.
    static corvid::String* Format(corvid::String* format, corvid::Array* arguments);
};

class TerrainData : public corvid::Object
{
public:
    static int32_t s_MaximumResolution;
    static int32_t s_MinimumDetailResolutionPerPatch;
    static int32_t s_MaximumDetailResolutionPerPatch;
    static int32_t s_MaximumDetailPatchCount;
    static int32_t s_MinimumAlphamapResolution;
    static int32_t s_MaximumAlphamapResolution;
    static int32_t s_MinimumBaseMapResolution;
    static int32_t s_MaximumBaseMapResolution;

    corvid::IntPtr m_CachedPtr;

    // The class initialiser: the eight bounds from the engine, kinds 0 to 7.
    static void StaticConstructor();
    // The native terrain data's alphamap resolution, as a float.
    float GetAlphamapResolutionInternal();
};

// A new real-time wait, for coroutines written in C++ (the other yield
// instructions are made by EngineClasses.h's NewWaitFor... functions).
WaitForSecondsRealtime* NewWaitForSecondsRealtime(float seconds);
} // namespace OrreryEngine

// Registers the core classes into the engine's core assembly; call it while
// "OrreryEngine.CoreModule.dll" is populated. It registers the engine's value
// types too (the classes use them). False (logged) when a class failed.
bool RegisterEngineCoreClasses(corvid::Image* image);

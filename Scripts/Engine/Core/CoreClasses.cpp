#include "Scripts/Engine/Core/CoreClasses.h"

#include "Scripts/Engine/Core/CoreInternalCallSlots.h"
#include "Scripts/Engine/Core/Logging.h"

#include "Scripts/Engine/Math/EngineValueTypes.h"
#include "corvid/ClassBuilder.h"
#include "corvid/InternalCall.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

// The managed half of every core internal call: one binding slot per line,
// resolved by its request text on first use.
namespace core_icalls
{
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/Core/CoreInternalCalls.def"
#undef ORRERY_ICALL
} // namespace core_icalls

namespace OrreryEngine
{
namespace logging_detail
{
bool RegisterLoggingClasses(corvid::Image* image);
}
namespace core_classes_detail
{
corvid::String* AsString(corvid::Object* object)
{
    return static_cast<corvid::String*>(object);
}

template <class T> T* NewInstance()
{
    return static_cast<T*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get())));
}

// The texts of the binding attributes' name checks.
const char* const kNameParameter = "name";
const char* const kNameEmptyMessage = "Cannot be empty.";
const char* const kHeaderParameter = "header";
const char* const kHeaderEmptyMessage = "Cannot be empty.";

corvid::String* ValidatedText(corvid::String* text, const char* parameter, const char* emptyMessage)
{
    if (!text)
        corvid::RaiseException("System", "ArgumentNullException", "Value cannot be null.\nParameter name: %s",
                               parameter);
    if (text->length == 0)
        corvid::RaiseException("System", "ArgumentException", "%s\nParameter name: %s", emptyMessage, parameter);
    return text;
}

// The text a formatted argument shows: strings as they are, numbers and
// booleans in the invariant form, other objects through their ToString.
std::string ArgumentText(corvid::Object* argument, int decimals)
{
    if (!argument)
        return std::string();
    const corvid::Class* klass = argument->klass;
    char buffer[64];
    if (klass->IsString())
        return std::string(corvid::ToUTF8(AsString(argument)).c_str());
    if (klass == corvid::ClassOf<float>::Get() || klass == corvid::ClassOf<double>::Get())
    {
        const double value = klass == corvid::ClassOf<float>::Get()
                                 ? double(*static_cast<float*>(corvid::Unbox(argument)))
                                 : *static_cast<double*>(corvid::Unbox(argument));
        if (decimals >= 0)
            std::snprintf(buffer, sizeof buffer, "%.*f", decimals > 15 ? 15 : decimals, value);
        else
            std::snprintf(buffer, sizeof buffer, klass == corvid::ClassOf<float>::Get() ? "%.7g" : "%.15g", value);
        return buffer;
    }
    if (klass == corvid::ClassOf<int32_t>::Get())
    {
        std::snprintf(buffer, sizeof buffer, "%d", *static_cast<int32_t*>(corvid::Unbox(argument)));
        return buffer;
    }
    if (klass == corvid::ClassOf<int64_t>::Get())
    {
        std::snprintf(buffer, sizeof buffer, "%lld",
                      static_cast<long long>(*static_cast<int64_t*>(corvid::Unbox(argument))));
        return buffer;
    }
    if (klass == corvid::ClassOf<bool>::Get())
        return *static_cast<uint8_t*>(corvid::Unbox(argument)) ? "True" : "False";
    CorvidMethod* toString = corvid_class_get_method_from_name(const_cast<corvid::Class*>(klass), "ToString", 0);
    if (!toString)
        return std::string(klass->nameSpace) + (klass->nameSpace[0] ? "." : "") + klass->name;
    CorvidException* exception = nullptr;
    CorvidObject* text =
        corvid_runtime_invoke(corvid_object_get_virtual_method(argument, toString), argument, nullptr, &exception);
    if (exception)
        corvid::Raise(exception);
    return text ? std::string(corvid::ToUTF8(AsString(text)).c_str()) : std::string();
}

[[noreturn]] void RaiseFormatError()
{
    corvid::RaiseException("System", "FormatException", "Input string was not in a correct format.");
}
} // namespace core_classes_detail

using namespace core_classes_detail;

float Time::get_time()
{
    return CORE_ICALL(Time_Get_Custom_PropTime)();
}
float Time::get_timeSinceLevelLoad()
{
    return CORE_ICALL(Time_Get_Custom_PropTimeSinceLevelLoad)();
}
float Time::get_deltaTime()
{
    return CORE_ICALL(Time_Get_Custom_PropDeltaTime)();
}
float Time::get_unscaledTime()
{
    return CORE_ICALL(Time_Get_Custom_PropUnscaledTime)();
}
float Time::get_unscaledDeltaTime()
{
    return CORE_ICALL(Time_Get_Custom_PropUnscaledDeltaTime)();
}
float Time::get_fixedDeltaTime()
{
    return CORE_ICALL(Time_Get_Custom_PropFixedDeltaTime)();
}
float Time::get_timeScale()
{
    return CORE_ICALL(Time_Get_Custom_PropTimeScale)();
}
void Time::set_timeScale(float value)
{
    CORE_ICALL(Time_Set_Custom_PropTimeScale)(value);
}
int32_t Time::get_frameCount()
{
    return CORE_ICALL(Time_Get_Custom_PropFrameCount)();
}
float Time::get_realtimeSinceStartup()
{
    return CORE_ICALL(Time_Get_Custom_PropRealtimeSinceStartup)();
}

corvid::String* SystemInfo::get_operatingSystem()
{
    return AsString(CORE_ICALL(SystemInfo_Get_Custom_PropOperatingSystem)());
}
int32_t SystemInfo::get_operatingSystemFamily()
{
    return CORE_ICALL(SystemInfo_Get_Custom_PropOperatingSystemFamily)();
}
int32_t SystemInfo::get_graphicsShaderLevel()
{
    return CORE_ICALL(SystemInfo_Get_Custom_PropGraphicsShaderLevel)();
}
bool SystemInfo::get_supportsRenderTextures()
{
    return CORE_ICALL(SystemInfo_Get_Custom_PropSupportsRenderTextures)() != 0;
}
bool SystemInfo::get_supportsImageEffects()
{
    return CORE_ICALL(SystemInfo_Get_Custom_PropSupportsImageEffects)() != 0;
}
bool SystemInfo::get_supports3DTextures()
{
    return CORE_ICALL(SystemInfo_Get_Custom_PropSupports3DTextures)() != 0;
}
bool SystemInfo::get_supportsComputeShaders()
{
    return CORE_ICALL(SystemInfo_Get_Custom_PropSupportsComputeShaders)() != 0;
}
bool SystemInfo::SupportsRenderTextureFormat(int32_t format)
{
    return CORE_ICALL(SystemInfo_CUSTOM_SupportsRenderTextureFormat)(format) != 0;
}
corvid::String* SystemInfo::get_deviceModel()
{
    return AsString(CORE_ICALL(SystemInfo_Get_Custom_PropDeviceModel)());
}
bool SystemInfo::get_supportsGyroscope()
{
    return CORE_ICALL(SystemInfo_Get_Custom_PropSupportsGyroscope)() != 0;
}

corvid::DateTime SystemClock::get_now()
{
    // Ticks of 100 ns since 0001-01-01 in local time: the Unix epoch is
    // 621355968000000000 ticks, and the local offset is the zone's at this moment.
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local = {};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    const int64_t offset = int64_t(local.tm_gmtoff);
    corvid::DateTime result;
    result.ticks = 621355968000000000LL + (int64_t(now.tv_sec) + offset) * 10000000LL + int64_t(now.tv_nsec) / 100;
    return result;
}

bool TrackedReference::op_Equality(TrackedReference* x, TrackedReference* y)
{
    if (!x && !y)
        return true;
    if (!x)
        return y->m_Ptr.value == nullptr;
    if (!y)
        return x->m_Ptr.value == nullptr;
    return x->m_Ptr.value == y->m_Ptr.value;
}

bool TrackedReference::Equals(corvid::Object* other)
{
    TrackedReference* converted = nullptr;
    if (other && corvid_class_is_subclass_of(const_cast<corvid::Class*>(other->klass),
                                             const_cast<corvid::Class*>(corvid::ClassOf<TrackedReference>::Get()), 0))
        converted = static_cast<TrackedReference*>(other);
    return op_Equality(converted, this);
}

int32_t TrackedReference::GetHashCode()
{
    return int32_t(reinterpret_cast<intptr_t>(m_Ptr.value));
}

void WaitForSecondsRealtime::Construct(float seconds)
{
    // Read once: the deadline is fixed when the wait is made.
    m_WaitTime = Time::get_realtimeSinceStartup() + seconds;
}

bool WaitForSecondsRealtime::get_keepWaiting()
{
    return Time::get_realtimeSinceStartup() < m_WaitTime;
}

void AsyncOperation::InvokeCompletionEvent()
{
    if (!m_completeCallback)
        return;
    corvid::MulticastDelegate* callback = m_completeCallback;
    void* arguments[1] = {this};
    callback->Invoke(arguments);
    m_completeCallback = nullptr;
}

void NativeMethodAttribute::ConstructWithName(corvid::String* name)
{
    m_Name = ValidatedText(name, kNameParameter, kNameEmptyMessage);
}

void NativeMethodAttribute::ConstructWithNameAndFreeFunction(corvid::String* name, bool isFreeFunction)
{
    ConstructWithName(name);
    m_IsFreeFunction = isFreeFunction;
}

void FreeFunctionAttribute::ConstructWithName(corvid::String* name)
{
    NativeMethodAttribute::ConstructWithName(name);
    m_IsFreeFunction = true;
}

void NativeNameAttribute::Construct(corvid::String* name)
{
    m_Name = ValidatedText(name, kNameParameter, kNameEmptyMessage);
}

void NativeHeaderAttribute::Construct(corvid::String* header)
{
    m_Header = ValidatedText(header, kHeaderParameter, kHeaderEmptyMessage);
}

void NativeTypeAttribute::ConstructWithHeader(corvid::String* header)
{
    ValidatedText(header, kHeaderParameter, kHeaderEmptyMessage);
    m_CodegenOptions = 0;
    m_Header = header;
}

void TypeInferenceRuleAttribute::ConstructWithRule(TypeInferenceRules value)
{
    const int32_t rule = int32_t(value);
    // The enumeration's text form: its member name, or the number itself.
    static const char* const kRuleNames[] = {"TypeReferencedByFirstArgument", "TypeReferencedBySecondArgument",
                                             "ArrayOfTypeReferencedByFirstArgument", "TypeOfFirstArgument"};
    if (rule >= 0 && rule < int32_t(sizeof(kRuleNames) / sizeof(kRuleNames[0])))
        m_Rule = corvid::NewString(kRuleNames[rule]);
    else
        m_Rule = corvid::NewString(std::to_string(rule).c_str());
}

corvid::String* OrreryString::Format(corvid::String* format, corvid::Array* arguments)
{
    if (!format)
        corvid::RaiseException("System", "ArgumentNullException", "Value cannot be null.\nParameter name: format");
    const core::string text = corvid::ToUTF8(format);
    const uintptr_t count = arguments ? arguments->length : 0;
    corvid::Object** items = arguments ? static_cast<corvid::Object**>(arguments->RawData()) : nullptr;
    std::string out;
    for (const char* p = text.c_str(); *p; ++p)
    {
        if ((*p == '{' && p[1] == '{') || (*p == '}' && p[1] == '}'))
        {
            out += *p++;
            continue;
        }
        if (*p == '}')
            RaiseFormatError();
        if (*p != '{')
        {
            out += *p;
            continue;
        }
        char* end = nullptr;
        if (p[1] < '0' || p[1] > '9')
            RaiseFormatError();
        const unsigned long index = std::strtoul(p + 1, &end, 10);
        int decimals = -1;
        if (*end == ':')
        {
            if (end[1] != 'F' && end[1] != 'f')
                RaiseFormatError();
            decimals = std::isdigit(static_cast<unsigned char>(end[2])) ? int(std::strtol(end + 2, &end, 10)) : 2;
            if (decimals == 2 && end[0] == ':')
                end += 2;
        }
        if (*end != '}' || index >= count)
            RaiseFormatError();
        out += ArgumentText(items[index], decimals);
        p = end;
    }
    return corvid::NewString(out.c_str());
}

int32_t TerrainData::s_MaximumResolution = 0;
int32_t TerrainData::s_MinimumDetailResolutionPerPatch = 0;
int32_t TerrainData::s_MaximumDetailResolutionPerPatch = 0;
int32_t TerrainData::s_MaximumDetailPatchCount = 0;
int32_t TerrainData::s_MinimumAlphamapResolution = 0;
int32_t TerrainData::s_MaximumAlphamapResolution = 0;
int32_t TerrainData::s_MinimumBaseMapResolution = 0;
int32_t TerrainData::s_MaximumBaseMapResolution = 0;

void TerrainData::StaticConstructor()
{
    int32_t* const bounds[] = {
        &s_MaximumResolution,        &s_MinimumDetailResolutionPerPatch, &s_MaximumDetailResolutionPerPatch,
        &s_MaximumDetailPatchCount,  &s_MinimumAlphamapResolution,       &s_MaximumAlphamapResolution,
        &s_MinimumBaseMapResolution, &s_MaximumBaseMapResolution};
    for (int32_t kind = 0; kind < 8; ++kind)
        *bounds[kind] = CORE_ICALL(TerrainData_CUSTOM_GetBoundaryValue)(kind);
}

float TerrainData::GetAlphamapResolutionInternal()
{
    return CORE_ICALL(TerrainData_CUSTOM_GetAlphamapResolutionInternal)(this);
}

WaitForSecondsRealtime* NewWaitForSecondsRealtime(float seconds)
{
    WaitForSecondsRealtime* wait = NewInstance<WaitForSecondsRealtime>();
    if (wait)
        wait->Construct(seconds);
    return wait;
}

namespace core_classes_detail
{
// The marker attributes carry no data.
class UnmarshalledAttribute : public corvid::Attribute
{
};
class GeneratedByOldBindingsGeneratorAttribute : public corvid::Attribute
{
};
class RequiredByNativeCodeAttribute : public corvid::Attribute
{
};
class UsedByNativeCodeAttribute : public corvid::Attribute
{
};
class ThreadAndSerializationSafeAttribute : public corvid::Attribute
{
};
class WritableAttribute : public corvid::Attribute
{
};

// A finaliser's release runs first; whatever it raised is logged by the
// collector's finaliser point, and the root finaliser (nothing to do for these
// classes) is never skipped.
template <class Release> void FinalizeWith(corvid::Object* object, Release&& release)
{
    try
    {
        release(object);
    }
    catch (const corvid::ManagedException&)
    {
    }
}

void FinalizeAsyncOperation(corvid::Object* object)
{
    FinalizeWith(object, [](corvid::Object* self) { CORE_ICALL(AsyncOperation_CUSTOM_InternalDestroy)(self); });
}

template <class T> const corvid::Class* RegisterMarker(corvid::Image* image, const char* nameSpace, const char* name)
{
    if (const corvid::Class* existing = corvid_class_from_name(image, nameSpace, name))
        return existing;
    return corvid::ClassBuilder<T>(image, nameSpace, name).template Parent<corvid::Attribute>().Sealed().Register();
}

bool RegisterAttributes(corvid::Image* image)
{
    using namespace corvid;
    const char* bindings = "OrreryEngine.Bindings";
    const char* scripting = "OrreryEngine.Scripting";
    const char* engine = "OrreryEngine";
    bool ok = true;
    ok = ok && CORVID_CLASS(image, NativeMethodAttribute, bindings, "NativeMethodAttribute")
                   .Parent<Attribute>()
                   .Field("m_Name", &NativeMethodAttribute::m_Name, kFieldPrivate)
                   .Field("m_IsThreadSafe", &NativeMethodAttribute::m_IsThreadSafe, kFieldPrivate)
                   .Field("m_IsFreeFunction", &NativeMethodAttribute::m_IsFreeFunction, kFieldPrivate)
                   .Field("m_ThrowsException", &NativeMethodAttribute::m_ThrowsException, kFieldPrivate)
                   .Field("m_HasExplicitThis", &NativeMethodAttribute::m_HasExplicitThis, kFieldPrivate)
                   .Constructor<&NativeMethodAttribute::Construct>()
                   .Method<&NativeMethodAttribute::ConstructWithName>(".ctor", kMethodConstructor)
                   .Method<&NativeMethodAttribute::ConstructWithNameAndFreeFunction>(".ctor", kMethodConstructor)
                   .Method<&NativeMethodAttribute::get_Name>("get_Name")
                   .Method<&NativeMethodAttribute::set_Name>("set_Name")
                   .Method<&NativeMethodAttribute::get_IsThreadSafe>("get_IsThreadSafe")
                   .Method<&NativeMethodAttribute::set_IsThreadSafe>("set_IsThreadSafe")
                   .Method<&NativeMethodAttribute::get_IsFreeFunction>("get_IsFreeFunction")
                   .Method<&NativeMethodAttribute::set_IsFreeFunction>("set_IsFreeFunction")
                   .Method<&NativeMethodAttribute::get_ThrowsException>("get_ThrowsException")
                   .Method<&NativeMethodAttribute::set_ThrowsException>("set_ThrowsException")
                   .Method<&NativeMethodAttribute::get_HasExplicitThis>("get_HasExplicitThis")
                   .Method<&NativeMethodAttribute::set_HasExplicitThis>("set_HasExplicitThis")
                   .Register();
    ok = ok && CORVID_CLASS(image, FreeFunctionAttribute, bindings, "FreeFunctionAttribute")
                   .Parent<NativeMethodAttribute>()
                   .Constructor<&FreeFunctionAttribute::Construct>()
                   .Method<&FreeFunctionAttribute::ConstructWithName>(".ctor", kMethodConstructor)
                   .Register();
    ok = ok && CORVID_CLASS(image, ThreadSafeAttribute, bindings, "ThreadSafeAttribute")
                   .Parent<NativeMethodAttribute>()
                   .Constructor<&ThreadSafeAttribute::Construct>()
                   .Register();
    ok = ok && CORVID_CLASS(image, NativePropertyAttribute, bindings, "NativePropertyAttribute")
                   .Parent<NativeMethodAttribute>()
                   .Method<&NativeMethodAttribute::ConstructWithName>(".ctor", kMethodConstructor)
                   .Register();
    ok = ok && CORVID_CLASS(image, NativeNameAttribute, bindings, "NativeNameAttribute")
                   .Parent<Attribute>()
                   .Field("m_Name", &NativeNameAttribute::m_Name, kFieldPrivate)
                   .Method<&NativeNameAttribute::Construct>(".ctor", kMethodConstructor)
                   .Method<&NativeNameAttribute::get_Name>("get_Name")
                   .Register();
    ok = ok && CORVID_CLASS(image, NativeConditionalAttribute, bindings, "NativeConditionalAttribute")
                   .Parent<Attribute>()
                   .Field("m_Condition", &NativeConditionalAttribute::m_Condition, kFieldPrivate)
                   .Field("m_Enabled", &NativeConditionalAttribute::m_Enabled, kFieldPrivate)
                   .Method<&NativeConditionalAttribute::Construct>(".ctor", kMethodConstructor)
                   .Register();
    ok = ok && CORVID_CLASS(image, NativeHeaderAttribute, bindings, "NativeHeaderAttribute")
                   .Parent<Attribute>()
                   .Field("m_Header", &NativeHeaderAttribute::m_Header, kFieldPrivate)
                   .Method<&NativeHeaderAttribute::Construct>(".ctor", kMethodConstructor)
                   .Method<&NativeHeaderAttribute::get_Header>("get_Header")
                   .Register();
    ok = ok && CORVID_CLASS(image, NativeTypeAttribute, bindings, "NativeTypeAttribute")
                   .Parent<Attribute>()
                   .Field("m_Header", &NativeTypeAttribute::m_Header, kFieldPrivate)
                   .Field("m_CodegenOptions", &NativeTypeAttribute::m_CodegenOptions, kFieldPrivate)
                   .Constructor<&NativeTypeAttribute::Construct>()
                   .Method<&NativeTypeAttribute::ConstructWithHeader>(".ctor", kMethodConstructor)
                   .Method<&NativeTypeAttribute::get_Header>("get_Header")
                   .Method<&NativeTypeAttribute::get_CodegenOptions>("get_CodegenOptions")
                   .Register();
    ok = ok && CORVID_CLASS(image, NativeThrowsAttribute, bindings, "NativeThrowsAttribute")
                   .Parent<Attribute>()
                   .Field("m_ThrowsException", &NativeThrowsAttribute::m_ThrowsException, kFieldPrivate)
                   .Constructor<&NativeThrowsAttribute::Construct>()
                   .Register();
    ok = ok && CORVID_CLASS(image, StaticAccessorAttribute, bindings, "StaticAccessorAttribute")
                   .Parent<Attribute>()
                   .Field("m_Name", &StaticAccessorAttribute::m_Name, kFieldPrivate)
                   .Field("m_Type", &StaticAccessorAttribute::m_Type, kFieldPrivate)
                   .Method<&StaticAccessorAttribute::Construct>(".ctor", kMethodConstructor)
                   .Register();
    ok = ok && RegisterMarker<UnmarshalledAttribute>(image, bindings, "UnmarshalledAttribute");
    ok = ok && RegisterMarker<GeneratedByOldBindingsGeneratorAttribute>(image, scripting,
                                                                        "GeneratedByOldBindingsGeneratorAttribute");
    ok = ok && RegisterMarker<RequiredByNativeCodeAttribute>(image, scripting, "RequiredByNativeCodeAttribute");
    ok = ok && RegisterMarker<UsedByNativeCodeAttribute>(image, scripting, "UsedByNativeCodeAttribute");
    ok =
        ok && RegisterMarker<ThreadAndSerializationSafeAttribute>(image, engine, "ThreadAndSerializationSafeAttribute");
    ok = ok && RegisterMarker<WritableAttribute>(image, bindings, "WritableAttribute");
    // Property attributes derive from PropertyAttribute when the image has it.
    const Class* propertyAttribute = corvid_class_from_name(image, engine, "PropertyAttribute");
    if (!propertyAttribute)
        propertyAttribute = ClassOf<Attribute>::Get();
    ok = ok && CORVID_CLASS(image, TextAreaAttribute, engine, "TextAreaAttribute")
                   .Parent(propertyAttribute)
                   .Sealed()
                   .Field("minLines", &TextAreaAttribute::m_MinLines)
                   .Field("maxLines", &TextAreaAttribute::m_MaxLines)
                   .Method<&TextAreaAttribute::Construct>(".ctor", kMethodConstructor)
                   .Register();
    ok = ok && CORVID_CLASS(image, TooltipAttribute, engine, "TooltipAttribute")
                   .Parent(propertyAttribute)
                   .Sealed()
                   .Field("tooltip", &TooltipAttribute::m_Tooltip)
                   .Method<&TooltipAttribute::Construct>(".ctor", kMethodConstructor)
                   .Register();
    ok = ok && CORVID_CLASS(image, TypeInferenceRules, engine, "TypeInferenceRules").Register();
    ok = ok && CORVID_CLASS(image, TypeInferenceRuleAttribute, engine, "TypeInferenceRuleAttribute")
                   .Parent<Attribute>()
                   .Sealed()
                   .Field("_rule", &TypeInferenceRuleAttribute::m_Rule, kFieldPrivate)
                   .Method<&TypeInferenceRuleAttribute::ConstructWithRule>(".ctor", kMethodConstructor)
                   .Method<&TypeInferenceRuleAttribute::ConstructWithText>(".ctor", kMethodConstructor)
                   .Method<&TypeInferenceRuleAttribute::ToString>("ToString", kMethodVirtual)
                   .Register();
    return ok;
}

// The corlib's exception of composite formatting, when the corlib lacks it.
class FormatException : public corvid::SystemException
{
};

bool RegisterClasses(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine";
    bool ok = true;
    ok = ok && CORVID_CLASS(image, Time, ns, "Time")
                   .Sealed()
                   .Method<&Time::get_time>("get_time")
                   .Method<&Time::get_timeSinceLevelLoad>("get_timeSinceLevelLoad")
                   .Method<&Time::get_deltaTime>("get_deltaTime")
                   .Method<&Time::get_unscaledTime>("get_unscaledTime")
                   .Method<&Time::get_unscaledDeltaTime>("get_unscaledDeltaTime")
                   .Method<&Time::get_fixedDeltaTime>("get_fixedDeltaTime")
                   .Method<&Time::get_timeScale>("get_timeScale")
                   .Method<&Time::set_timeScale>("set_timeScale")
                   .Method<&Time::get_frameCount>("get_frameCount")
                   .Method<&Time::get_realtimeSinceStartup>("get_realtimeSinceStartup")
                   .Register();
    ok = ok && CORVID_CLASS(image, SystemInfo, ns, "SystemInfo")
                   .Sealed()
                   .Method<&SystemInfo::get_operatingSystem>("get_operatingSystem")
                   .Method<&SystemInfo::get_operatingSystemFamily>("get_operatingSystemFamily")
                   .Method<&SystemInfo::get_graphicsShaderLevel>("get_graphicsShaderLevel")
                   .Method<&SystemInfo::get_supportsRenderTextures>("get_supportsRenderTextures")
                   .Method<&SystemInfo::get_supportsImageEffects>("get_supportsImageEffects")
                   .Method<&SystemInfo::get_supports3DTextures>("get_supports3DTextures")
                   .Method<&SystemInfo::get_supportsComputeShaders>("get_supportsComputeShaders")
                   .Method<&SystemInfo::SupportsRenderTextureFormat>("SupportsRenderTextureFormat")
                   .Method<&SystemInfo::get_deviceModel>("get_deviceModel")
                   .Method<&SystemInfo::get_supportsGyroscope>("get_supportsGyroscope")
                   .Register();
    ok = ok && CORVID_CLASS(image, SystemClock, ns, "SystemClock")
                   .Sealed()
                   .Method<&SystemClock::get_now>("get_now")
                   .Register();
    // The input classes register their own record as Touch only when this one is absent.
    ok = ok && AddTouchFields(CORVID_CLASS(image, Touch, ns, "Touch"))
                   .Method<&Touch::get_fingerId>("get_fingerId")
                   .Method<&Touch::get_position>("get_position")
                   .Method<&Touch::get_phase>("get_phase")
                   .Method<&Touch::get_type>("get_type")
                   .Register();
    ok = ok && CORVID_CLASS(image, TrackedReference, ns, "TrackedReference")
                   .Field("m_Ptr", &TrackedReference::m_Ptr, kFieldPrivate)
                   .Method<&TrackedReference::op_Equality>("op_Equality")
                   .Method<&TrackedReference::op_Inequality>("op_Inequality")
                   .Method<&TrackedReference::Equals>("Equals", kMethodVirtual)
                   .Method<&TrackedReference::GetHashCode>("GetHashCode", kMethodVirtual)
                   .Register();

    ok = ok && CORVID_CLASS(image, AsyncOperation, ns, "AsyncOperation")
                   .Parent<YieldInstruction>()
                   .Field("m_Ptr", &AsyncOperation::m_Ptr, kFieldPrivate)
                   .Field("m_completeCallback", &AsyncOperation::m_completeCallback, kFieldPrivate)
                   .Method<&AsyncOperation::InvokeCompletionEvent>("InvokeCompletionEvent")
                   .Finalizer(&FinalizeAsyncOperation)
                   .Register();
    ok = ok && CORVID_CLASS(image, WaitForSecondsRealtime, ns, "WaitForSecondsRealtime")
                   .Parent<CustomYieldInstruction>()
                   .Sealed()
                   .Field("waitTime", &WaitForSecondsRealtime::m_WaitTime, kFieldPrivate)
                   .Method<&WaitForSecondsRealtime::Construct>(".ctor", kMethodConstructor)
                   .Method<&WaitForSecondsRealtime::get_keepWaiting>("get_keepWaiting", kMethodVirtual)
                   .Register();

    if (!corvid_class_from_name(corvid_get_corlib(), "System", "FormatException"))
        ok = ok && CORVID_CLASS(corvid_get_corlib(), FormatException, "System", "FormatException")
                       .Parent<SystemException>()
                       .Constructor<&Exception::Construct>()
                       .Method<&Exception::ConstructWithMessage>(".ctor", kMethodConstructor)
                       .Register();
    ok = ok && CORVID_CLASS(image, OrreryString, ns, "OrreryString")
                   .Sealed()
                   .Method<&OrreryString::Format>("Format")
                   .Register();
    ok = ok && CORVID_CLASS(image, TerrainData, ns, "TerrainData")
                   .Field("m_CachedPtr", &TerrainData::m_CachedPtr, kFieldPrivate)
                   .StaticField("maximumResolution", &TerrainData::s_MaximumResolution, kFieldPrivate)
                   .StaticField("minimumDetailResolutionPerPatch", &TerrainData::s_MinimumDetailResolutionPerPatch,
                                kFieldPrivate)
                   .StaticField("maximumDetailResolutionPerPatch", &TerrainData::s_MaximumDetailResolutionPerPatch,
                                kFieldPrivate)
                   .StaticField("maximumDetailPatchCount", &TerrainData::s_MaximumDetailPatchCount, kFieldPrivate)
                   .StaticField("minimumAlphamapResolution", &TerrainData::s_MinimumAlphamapResolution, kFieldPrivate)
                   .StaticField("maximumAlphamapResolution", &TerrainData::s_MaximumAlphamapResolution, kFieldPrivate)
                   .StaticField("minimumBaseMapResolution", &TerrainData::s_MinimumBaseMapResolution, kFieldPrivate)
                   .StaticField("maximumBaseMapResolution", &TerrainData::s_MaximumBaseMapResolution, kFieldPrivate)
                   .Method<&TerrainData::StaticConstructor>(".cctor")
                   .Method<&TerrainData::GetAlphamapResolutionInternal>("GetAlphamapResolutionInternal")
                   .Register();
    return ok;
}
} // namespace core_classes_detail
} // namespace OrreryEngine

bool RegisterEngineCoreClasses(corvid::Image* image)
{
    using namespace OrreryEngine::core_classes_detail;
    if (!image)
        return false;
    // The attributes first, so the value types reuse the binding markers; the
    // core classes use the value types in their fields.
    return RegisterAttributes(image) && OrreryEngine::RegisterEngineValueTypes(image) && RegisterClasses(image) &&
           OrreryEngine::logging_detail::RegisterLoggingClasses(image);
}

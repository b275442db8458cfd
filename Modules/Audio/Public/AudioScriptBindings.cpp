/*
 * Connects the audio scripts' internal calls to the native clip, source and listener. Most
 * functions follow one path: Receiver turns the managed wrapper into a native object or raises,
 * the component's method does the work, and the result goes back as a plain value, a wrapper or a
 * string. The table in AudioInternalCalls.def is expanded twice, once to declare the functions and
 * once in RegisterAudioInternalCalls to register them, so the definitions in between have to match
 * it. Registration must come before a script makes one of these calls.
 */
#include "Modules/Audio/Public/AudioScriptBindings.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioEffectInternal.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingBridge.h"

#include <cstdint>

namespace audio_bindings
{
// The table's types are expanded below these names, so they have to exist by then. Bool is one
// byte, which is why flags go out as 0 or 1 and come in tested against 0.
typedef ScriptingObjectPtr Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef uint64_t U8;
typedef int32_t* I4Ref;
typedef void Void;

// Declares each function from the table. An entry with no definition then fails at link time, and
// a definition with other parameters becomes an overload, which makes its address ambiguous in
// RegisterAudioInternalCalls.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request) Return NativeName Parameters;
#include "Scripts/Engine/Audio/AudioInternalCalls.def"
#undef ORRERY_ICALL

// Resolves the object a call is made on. A null, destroyed or differently typed object raises; the
// raise must not return, as the next line dereferences the pointer.
template <class T> T& Receiver(Obj self)
{
    Object* object = Scripting::GetCachedPtrFromScriptingWrapper(self);
    if (object == nullptr || !object->Is<T>())
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<T*>(object);
}

// Resolves an object passed as a parameter. Unlike Receiver it does not raise, since null is a
// valid value here, such as a source with no clip.
template <class T> T* Argument(Obj wrapper)
{
    Object* object = wrapper != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(wrapper) : nullptr;
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

R4 AudioClip_Get_Custom_PropLength(Obj self)
{
    return Receiver<AudioClip>(self).GetLengthSec();
}

Bool AudioClip_Get_Custom_PropAmbisonic(Obj self)
{
    return Receiver<AudioClip>(self).m_Ambisonic ? 1 : 0;
}

Obj AudioSource_Get_Custom_PropClip(Obj self)
{
    AudioClip* clip = Receiver<AudioSource>(self).GetAudioClip();
    return clip != nullptr ? Scripting::ScriptingWrapperFor(clip) : nullptr;
}

// A destroyed clip, or an object of another type, counts as null and clears the source's clip.
Void AudioSource_Set_Custom_PropClip(Obj self, Obj clip)
{
    Receiver<AudioSource>(self).SetAudioClip(Argument<AudioClip>(clip));
}

R4 AudioSource_Get_Custom_PropVolume(Obj self)
{
    return Receiver<AudioSource>(self).GetVolume();
}

Void AudioSource_Set_Custom_PropVolume(Obj self, R4 volume)
{
    Receiver<AudioSource>(self).SetVolume(volume);
}

// Gives 0 while the source has no channel, even after a time was set.
R4 AudioSource_Get_Custom_PropTime(Obj self)
{
    return Receiver<AudioSource>(self).GetSecPosition();
}

Void AudioSource_Set_Custom_PropTime(Obj self, R4 time)
{
    Receiver<AudioSource>(self).SetSecPosition(time);
}

Bool AudioSource_Get_Custom_PropLoop(Obj self)
{
    return Receiver<AudioSource>(self).GetLoop() ? 1 : 0;
}

Void AudioSource_Set_Custom_PropLoop(Obj self, Bool loop)
{
    Receiver<AudioSource>(self).SetLoop(loop != 0);
}

Void AudioSource_Set_Custom_PropPlayOnAwake(Obj self, Bool play)
{
    Receiver<AudioSource>(self).SetPlayOnAwake(play != 0);
}

Bool AudioSource_Get_Custom_PropIsPlaying(Obj self)
{
    return Receiver<AudioSource>(self).IsPlaying() ? 1 : 0;
}

// The delay reaches Play as negative seconds: 22050 becomes -0.5.
Void AudioSource_CUSTOM_Play(Obj self, U8 delay)
{
    if (delay != 0)
    {
        // Looked up without Receiver, so the warning is logged even for a null source, with
        // instance id 0; the exception follows from Receiver below.
        Object* object = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
        WarningStringObject(
            "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
            object != nullptr ? object->GetInstanceID() : 0);
    }
    // A delay in samples at 44100 Hz, whatever the output rate.
    Receiver<AudioSource>(self).Play(-(static_cast<double>(delay) / 44100.0));
}

Void AudioSource_CUSTOM_Stop(Obj self)
{
    Receiver<AudioSource>(self).Stop();
}

Void AudioSource_CUSTOM_INTERNAL_CALL_Pause(Obj self)
{
    Receiver<AudioSource>(self).Pause();
}

Bool AudioSource_Get_Custom_PropSpatializeInternal(Obj self)
{
    return Receiver<AudioSource>(self).m_Spatialize ? 1 : 0;
}

// "" without an audio manager or an available effect of the configured name.
Obj AudioSettings_CUSTOM_GetSpatializerPluginName()
{
    AudioManager* manager = GetAudioManagerPtr();
    // The c_str pointer stays valid to the end of the full expression, even if the name comes back
    // as a temporary, so the calls must stay nested.
    return reinterpret_cast<Obj>(
        scripting_string_new(manager != nullptr ? manager->GetCurrentSpatializerDefinitionName().c_str() : ""));
}

Obj AudioSettings_CUSTOM_GetAmbisonicDecoderPluginName()
{
    AudioManager* manager = GetAudioManagerPtr();
    return reinterpret_cast<Obj>(scripting_string_new(
        manager != nullptr
            ? manager->GetCurrentAmbisonicDefinitionName(kOrreryAudioEffectDefinitionFlags_IsAmbisonicDecoder).c_str()
            : ""));
}

// Without a manager or a listener the script gets null, not an exception.
Obj AudioExtensionManager_CUSTOM_GetAudioListener()
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioListener* listener = manager != nullptr ? manager->GetAudioListener() : nullptr;
    return listener != nullptr ? Scripting::ScriptingWrapperFor(listener) : nullptr;
}

// The extension-property table of a source or a listener.
template <class T> AudioExtensionProperties& ExtensionsOf(Obj self)
{
    return Receiver<T>(self).m_ExtensionProperties;
}

I4 AudioSource_CUSTOM_GetNumExtensionProperties(Obj self)
{
    return ExtensionsOf<AudioSource>(self).GetNumExtensionProperties();
}

// The name comes back as an integer through `name`, not as the return value.
Void AudioSource_CUSTOM_INTERNAL_CALL_ReadExtensionName(Obj self, I4 index, I4Ref name)
{
    *name = ExtensionsOf<AudioSource>(self).ReadExtensionName(index);
}

Void AudioSource_CUSTOM_INTERNAL_CALL_ReadExtensionPropertyName(Obj self, I4 index, I4Ref name)
{
    *name = ExtensionsOf<AudioSource>(self).ReadExtensionPropertyName(index);
}

R4 AudioSource_CUSTOM_ReadExtensionPropertyValue(Obj self, I4 index)
{
    return ExtensionsOf<AudioSource>(self).ReadExtensionPropertyValue(index);
}

// `name` is only read here, though it is passed by pointer as in the readers above.
Void AudioSource_CUSTOM_INTERNAL_CALL_ClearExtensionProperties(Obj self, I4Ref name)
{
    ExtensionsOf<AudioSource>(self).ClearExtensionProperties(*name);
}

I4 AudioListener_CUSTOM_GetNumExtensionProperties(Obj self)
{
    return ExtensionsOf<AudioListener>(self).GetNumExtensionProperties();
}

Void AudioListener_CUSTOM_INTERNAL_CALL_ReadExtensionName(Obj self, I4 index, I4Ref name)
{
    *name = ExtensionsOf<AudioListener>(self).ReadExtensionName(index);
}

Void AudioListener_CUSTOM_INTERNAL_CALL_ReadExtensionPropertyName(Obj self, I4 index, I4Ref name)
{
    *name = ExtensionsOf<AudioListener>(self).ReadExtensionPropertyName(index);
}

R4 AudioListener_CUSTOM_ReadExtensionPropertyValue(Obj self, I4 index)
{
    return ExtensionsOf<AudioListener>(self).ReadExtensionPropertyValue(index);
}

Void AudioListener_CUSTOM_INTERNAL_CALL_ClearExtensionProperties(Obj self, I4Ref name)
{
    ExtensionsOf<AudioListener>(self).ClearExtensionProperties(*name);
}
} // namespace audio_bindings

// Builds each lookup name by joining literals: Class AudioClip and Member X give
// "OrreryEngine.AudioClip::X". The cast drops the signature, so the managed declaration has to
// agree with the table's types.
void RegisterAudioInternalCalls()
{
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    scripting_add_internal_call("OrreryEngine." #Class "::" #Member,                                                   \
                                reinterpret_cast<const void*>(&audio_bindings::NativeName));
#include "Scripts/Engine/Audio/AudioInternalCalls.def"
#undef ORRERY_ICALL
}

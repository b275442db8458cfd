/*
 * Carries audio calls from managed classes down to the native audio module, and engine events back
 * up to managed code. Going down, a method fetches its function from a table of internal calls,
 * and clips, sources and listeners pass themselves as the first argument, so volume, time and
 * playback state are not kept here. Coming up, the Invoke methods turn engine events into delegate
 * calls or hand them to AudioExtensionManager. The objects themselves hold only callbacks and
 * extension objects, and AudioSettings holds one static event. RegisterEngineAudioClasses enters
 * these classes, then the extension classes, in the image.
 */
#include "Scripts/Engine/Audio/AudioClasses.h"

#include "Scripts/Engine/Audio/AudioExtensions.h"

#include "corvid/ClassBuilder.h"
#include "corvid/InternalCall.h"

// The managed half of every audio internal call.
namespace audio_icalls
{
// Short type names for spelling the signatures of the table included below. Objects cross as a
// plain Obj, so a wrapper casts an object result back to its class. Bool is one byte rather than a
// C++ bool, hence the != 0 and ? 1 : 0 conversions in the wrappers.
typedef corvid::Object* Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef uint64_t U8;
typedef int32_t* I4Ref;
typedef void Void;
// Turns each table entry into one InternalCall object, typed by the entry's return and parameter
// list and initialised with its request. Class and Member go unused in this expansion. The include
// sits inside the namespace so that the objects land where AUDIO_ICALL looks for them.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/Audio/AudioInternalCalls.def"
#undef ORRERY_ICALL
} // namespace audio_icalls

// Yields the function to call, so the arguments follow in a second pair of parentheses, as in
// AUDIO_ICALL(AudioSource_CUSTOM_Stop)(this).
#define AUDIO_ICALL(NativeName) audio_icalls::NativeName.Get()

namespace OrreryEngine
{
float AudioClip::get_length()
{
    return AUDIO_ICALL(AudioClip_Get_Custom_PropLength)(this);
}

// InvokeOnAudioSourcePlay uses the answer to decide whether a source needs an ambisonic decoder
// extension.
bool AudioClip::get_ambisonic()
{
    return AUDIO_ICALL(AudioClip_Get_Custom_PropAmbisonic)(this) != 0;
}

// A clip without a reader callback is left alone: data is not touched, so it keeps whatever the
// caller put in it.
void AudioClip::InvokePCMReaderCallback_Internal(corvid::ArrayOf<float>* data)
{
    if (m_PCMReaderCallback == nullptr)
        return;
    // An object argument goes into the array as the pointer itself, whereas a value argument goes
    // in by address, as position does below.
    void* arguments[1] = {data};
    static_cast<PCMReaderCallback*>(m_PCMReaderCallback)->Invoke(arguments);
}

void AudioClip::InvokePCMSetPositionCallback_Internal(int32_t position)
{
    if (m_PCMSetPositionCallback == nullptr)
        return;
    // The address is that of the parameter, which lives until Invoke returns; a callee must not
    // keep it.
    void* arguments[1] = {&position};
    static_cast<PCMSetPositionCallback*>(m_PCMSetPositionCallback)->Invoke(arguments);
}

AudioClip* AudioSource::get_clip()
{
    return static_cast<AudioClip*>(AUDIO_ICALL(AudioSource_Get_Custom_PropClip)(this));
}

void AudioSource::set_clip(AudioClip* clip)
{
    AUDIO_ICALL(AudioSource_Set_Custom_PropClip)(this, clip);
}

float AudioSource::get_volume()
{
    return AUDIO_ICALL(AudioSource_Get_Custom_PropVolume)(this);
}

void AudioSource::set_volume(float volume)
{
    AUDIO_ICALL(AudioSource_Set_Custom_PropVolume)(this, volume);
}

float AudioSource::get_time()
{
    return AUDIO_ICALL(AudioSource_Get_Custom_PropTime)(this);
}

void AudioSource::set_time(float time)
{
    AUDIO_ICALL(AudioSource_Set_Custom_PropTime)(this, time);
}

bool AudioSource::get_loop()
{
    return AUDIO_ICALL(AudioSource_Get_Custom_PropLoop)(this) != 0;
}

void AudioSource::set_loop(bool loop)
{
    AUDIO_ICALL(AudioSource_Set_Custom_PropLoop)(this, loop ? 1 : 0);
}

void AudioSource::set_playOnAwake(bool play)
{
    AUDIO_ICALL(AudioSource_Set_Custom_PropPlayOnAwake)(this, play ? 1 : 0);
}

// AudioExtensionManager::Update polls this and stops and unlists the extension of a source that
// answers false.
bool AudioSource::get_isPlaying()
{
    return AUDIO_ICALL(AudioSource_Get_Custom_PropIsPlaying)(this) != 0;
}

// Gates AddSpatializerExtensionForSource: when this is false, that method returns null even if the
// source already holds an extension.
bool AudioSource::get_spatialize()
{
    return AUDIO_ICALL(AudioSource_Get_Custom_PropSpatializeInternal)(this) != 0;
}

void AudioSource::Play()
{
    PlayWithDelay(0);
}

// Both forms of Play end here, so the native side has a single entry point for starting a source.
void AudioSource::PlayWithDelay(uint64_t delay)
{
    AUDIO_ICALL(AudioSource_CUSTOM_Play)(this, delay);
}

void AudioSource::Stop()
{
    AUDIO_ICALL(AudioSource_CUSTOM_Stop)(this);
}

void AudioSource::Pause()
{
    AUDIO_ICALL(AudioSource_CUSTOM_INTERNAL_CALL_Pause)(this);
}

namespace
{
// The field's extension when it is live; otherwise a new instance of the type
// when that derives from Extension, else null; stored either way.
template <class Extension> corvid::Object* AddExtensionOfType(corvid::Object*& field, corvid::ReflectionType* type)
{
    // The test is for liveness, not bare null, so a field that still points at a dead object is
    // refilled instead of returned.
    if (Object::op_Implicit(static_cast<Object*>(field)))
        return field;
    // The type is only known at run time, so the instance is made first and its actual class is
    // then compared with Extension. The null test comes first because the comparison reads
    // made->klass.
    ScriptableObject* made = ScriptableObject::CreateInstance(type);
    const bool derives = made != nullptr && corvid_class_is_subclass_of(
                                                const_cast<corvid::Class*>(made->klass),
                                                const_cast<corvid::Class*>(corvid::ClassOf<Extension>::Get()), false);
    // The field is written on failure too, which replaces a dead reference with null and lets the
    // caller detect the failure from the returned value.
    field = derives ? made : nullptr;
    return field;
}
} // namespace

// AudioExtensionManager calls this with the type of a matching plugin definition and then sets the
// extension's source, which is not done here.
corvid::Object* AudioSource::AddSpatializerExtension(corvid::ReflectionType* type)
{
    return AddExtensionOfType<AudioSourceExtension>(m_SpatializerExtension, type);
}

// Uses a field of its own, so one source can hold a spatializer and an ambisonic extension at the
// same time.
corvid::Object* AudioSource::AddAmbisonicExtension(corvid::ReflectionType* type)
{
    return AddExtensionOfType<AudioSourceExtension>(m_AmbisonicExtension, type);
}

int32_t AudioSource::GetNumExtensionProperties()
{
    return AUDIO_ICALL(AudioSource_CUSTOM_GetNumExtensionProperties)(this);
}

// The native call returns the name through a pointer to its integer id; no text crosses over.
// Valid indices run from 0 to GetNumExtensionProperties() - 1.
PropertyName AudioSource::ReadExtensionName(int32_t index)
{
    PropertyName name;
    AUDIO_ICALL(AudioSource_CUSTOM_INTERNAL_CALL_ReadExtensionName)(this, index, &name.id);
    return name;
}

PropertyName AudioSource::ReadExtensionPropertyName(int32_t index)
{
    PropertyName name;
    AUDIO_ICALL(AudioSource_CUSTOM_INTERNAL_CALL_ReadExtensionPropertyName)(this, index, &name.id);
    return name;
}

float AudioSource::ReadExtensionPropertyValue(int32_t index)
{
    return AUDIO_ICALL(AudioSource_CUSTOM_ReadExtensionPropertyValue)(this, index);
}

// Removes the records filed under one extension name. The manager calls it after copying them to
// the extension, so the same values are not applied again later.
void AudioSource::ClearExtensionProperties(PropertyName extensionName)
{
    // The id is passed by address, but it belongs to this method's own copy of the name, so the
    // caller's PropertyName cannot change.
    AUDIO_ICALL(AudioSource_CUSTOM_INTERNAL_CALL_ClearExtensionProperties)(this, &extensionName.id);
}

// Differs from the source's forms only in the required base class: a type that does not derive
// from AudioListenerExtension leaves the field null.
corvid::Object* AudioListener::AddExtension(corvid::ReflectionType* type)
{
    return AddExtensionOfType<AudioListenerExtension>(m_SpatializerExtension, type);
}

int32_t AudioListener::GetNumExtensionProperties()
{
    return AUDIO_ICALL(AudioListener_CUSTOM_GetNumExtensionProperties)(this);
}

PropertyName AudioListener::ReadExtensionName(int32_t index)
{
    PropertyName name;
    AUDIO_ICALL(AudioListener_CUSTOM_INTERNAL_CALL_ReadExtensionName)(this, index, &name.id);
    return name;
}

PropertyName AudioListener::ReadExtensionPropertyName(int32_t index)
{
    PropertyName name;
    AUDIO_ICALL(AudioListener_CUSTOM_INTERNAL_CALL_ReadExtensionPropertyName)(this, index, &name.id);
    return name;
}

float AudioListener::ReadExtensionPropertyValue(int32_t index)
{
    return AUDIO_ICALL(AudioListener_CUSTOM_ReadExtensionPropertyValue)(this, index);
}

void AudioListener::ClearExtensionProperties(PropertyName extensionName)
{
    AUDIO_ICALL(AudioListener_CUSTOM_INTERNAL_CALL_ClearExtensionProperties)(this, &extensionName.id);
}

// Null means that nobody listens; InvokeOnAudioConfigurationChanged relies on that.
AudioConfigurationChangeHandler* AudioSettings::s_OnAudioConfigurationChanged = nullptr;

// Combine hands back the resulting delegate, so it must be stored again or the new handler would
// be lost.
void AudioSettings::add_OnAudioConfigurationChanged(AudioConfigurationChangeHandler* handler)
{
    s_OnAudioConfigurationChanged = corvid::Delegate::Combine(s_OnAudioConfigurationChanged, handler);
}

void AudioSettings::remove_OnAudioConfigurationChanged(AudioConfigurationChangeHandler* handler)
{
    s_OnAudioConfigurationChanged = corvid::Delegate::Remove(s_OnAudioConfigurationChanged, handler);
}

// The manager compares this name with each definition's pluginName to choose which extension to
// create.
corvid::String* AudioSettings::GetSpatializerPluginName()
{
    return static_cast<corvid::String*>(AUDIO_ICALL(AudioSettings_CUSTOM_GetSpatializerPluginName)());
}

corvid::String* AudioSettings::GetAmbisonicDecoderPluginName()
{
    return static_cast<corvid::String*>(AUDIO_ICALL(AudioSettings_CUSTOM_GetAmbisonicDecoderPluginName)());
}

void AudioSettings::InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    if (s_OnAudioConfigurationChanged == nullptr)
        return;
    // The bool is a value argument and so goes in by address, like the position of a clip
    // callback.
    void* arguments[1] = {&deviceWasChanged};
    s_OnAudioConfigurationChanged->Invoke(arguments);
}

// Defined here because the internal-call objects are declared in this file. The result can be
// null, and Update tests for that.
AudioListener* AudioExtensionManager::GetAudioListener()
{
    return static_cast<AudioListener*>(AUDIO_ICALL(AudioExtensionManager_CUSTOM_GetAudioListener)());
}

void AudioSettings::InvokeOnAudioManagerUpdate()
{
    AudioExtensionManager::Update();
}

// Attaches extensions before starting them: the spatializer first, then a decoder if the clip is
// ambisonic. Each one goes through GetReadyToPlay, which plays it and lists it for updates, so a
// source with both has two entries in the update list.
void AudioSettings::InvokeOnAudioSourcePlay(AudioSource* source)
{
    AudioSourceExtension* spatializer = AudioExtensionManager::AddSpatializerExtensionForSource(source);
    // No extension is a normal outcome, for example when the source is not spatialized or no
    // definition matches the current plugin.
    if (OrreryEngine::Object::op_Implicit(spatializer))
        AudioExtensionManager::GetReadyToPlay(spatializer);
    AudioClip* clip = source->get_clip();
    // The liveness test must stay on the left, since it keeps get_ambisonic from being called for
    // a source without a clip.
    if (OrreryEngine::Object::op_Implicit(clip) && clip->get_ambisonic())
        if (AudioSourceExtension* decoder = AudioExtensionManager::AddAmbisonicDecoderExtension(source))
            AudioExtensionManager::GetReadyToPlay(decoder);
}

// Order matters here: a class has to be registered before another names it as parent or as
// enclosing class. Results are gathered with &=, which does not short-circuit, so a refused class
// does not stop the later ones from being tried, and the function still returns false.
bool RegisterEngineAudioClasses(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine";
    bool ok = CORVID_CLASS(image, AudioClip, ns, "AudioClip")
                  .Parent<Object>()
                  .Sealed()
                  .Field("m_PCMReaderCallback", &AudioClip::m_PCMReaderCallback, kFieldPrivate)
                  .Field("m_PCMSetPositionCallback", &AudioClip::m_PCMSetPositionCallback, kFieldPrivate)
                  .Method<&AudioClip::get_length>("get_length")
                  .Method<&AudioClip::get_ambisonic>("get_ambisonic")
                  .Method<&AudioClip::InvokePCMReaderCallback_Internal>("InvokePCMReaderCallback_Internal")
                  .Method<&AudioClip::InvokePCMSetPositionCallback_Internal>("InvokePCMSetPositionCallback_Internal")
                  .Register() != nullptr;
    // Nested in AudioClip, so it has to follow AudioClip's registration, whose class ClassOf
    // fetches here.
    ok &= CORVID_CLASS(image, PCMReaderCallback, ns, "PCMReaderCallback")
              .Parent<MulticastDelegate>()
              .Sealed()
              .NestedIn(ClassOf<AudioClip>::Get())
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, PCMSetPositionCallback, ns, "PCMSetPositionCallback")
              .Parent<MulticastDelegate>()
              .Sealed()
              .NestedIn(ClassOf<AudioClip>::Get())
              .Register() != nullptr;
    // Adds no members, but must come before AudioSource and AudioListener, which name it as their
    // parent.
    ok &= CORVID_CLASS(image, AudioBehaviour, ns, "AudioBehaviour").Parent<Behaviour>().Register() != nullptr;
    // The managed field names drop the m_ prefix of the C++ members. Play and PlayWithDelay are
    // both registered as "Play", giving two overloads told apart by their parameters.
    ok &= CORVID_CLASS(image, AudioSource, ns, "AudioSource")
              .Parent<AudioBehaviour>()
              .Sealed()
              .Field("spatializerExtension", &AudioSource::m_SpatializerExtension, kFieldPrivate)
              .Field("ambisonicExtension", &AudioSource::m_AmbisonicExtension, kFieldPrivate)
              .Method<&AudioSource::get_clip>("get_clip")
              .Method<&AudioSource::set_clip>("set_clip")
              .Method<&AudioSource::get_volume>("get_volume")
              .Method<&AudioSource::set_volume>("set_volume")
              .Method<&AudioSource::get_time>("get_time")
              .Method<&AudioSource::set_time>("set_time")
              .Method<&AudioSource::get_loop>("get_loop")
              .Method<&AudioSource::set_loop>("set_loop")
              .Method<&AudioSource::set_playOnAwake>("set_playOnAwake")
              .Method<&AudioSource::get_isPlaying>("get_isPlaying")
              .Method<&AudioSource::get_spatialize>("get_spatialize")
              .Method<&AudioSource::Play>("Play")
              .Method<&AudioSource::PlayWithDelay>("Play")
              .Method<&AudioSource::Stop>("Stop")
              .Method<&AudioSource::Pause>("Pause")
              .Method<&AudioSource::AddSpatializerExtension>("AddSpatializerExtension")
              .Method<&AudioSource::AddAmbisonicExtension>("AddAmbisonicExtension")
              .Method<&AudioSource::GetNumExtensionProperties>("GetNumExtensionProperties")
              .Method<&AudioSource::ReadExtensionName>("ReadExtensionName")
              .Method<&AudioSource::ReadExtensionPropertyName>("ReadExtensionPropertyName")
              .Method<&AudioSource::ReadExtensionPropertyValue>("ReadExtensionPropertyValue")
              .Method<&AudioSource::ClearExtensionProperties>("ClearExtensionProperties")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, AudioListener, ns, "AudioListener")
              .Parent<AudioBehaviour>()
              .Sealed()
              .Field("spatializerExtension", &AudioListener::m_SpatializerExtension, kFieldPrivate)
              .Method<&AudioListener::AddExtension>("AddExtension")
              .Method<&AudioListener::GetNumExtensionProperties>("GetNumExtensionProperties")
              .Method<&AudioListener::ReadExtensionName>("ReadExtensionName")
              .Method<&AudioListener::ReadExtensionPropertyName>("ReadExtensionPropertyName")
              .Method<&AudioListener::ReadExtensionPropertyValue>("ReadExtensionPropertyValue")
              .Method<&AudioListener::ClearExtensionProperties>("ClearExtensionProperties")
              .Register() != nullptr;
    // The event's backing field is private, so managed code subscribes through the add_ and
    // remove_ methods.
    ok &= CORVID_CLASS(image, AudioSettings, ns, "AudioSettings")
              .Sealed()
              .StaticField("OnAudioConfigurationChanged", &AudioSettings::s_OnAudioConfigurationChanged, kFieldPrivate)
              .Method<&AudioSettings::add_OnAudioConfigurationChanged>("add_OnAudioConfigurationChanged")
              .Method<&AudioSettings::remove_OnAudioConfigurationChanged>("remove_OnAudioConfigurationChanged")
              .Method<&AudioSettings::GetSpatializerPluginName>("GetSpatializerPluginName")
              .Method<&AudioSettings::GetAmbisonicDecoderPluginName>("GetAmbisonicDecoderPluginName")
              .Method<&AudioSettings::InvokeOnAudioConfigurationChanged>("InvokeOnAudioConfigurationChanged")
              .Method<&AudioSettings::InvokeOnAudioManagerUpdate>("InvokeOnAudioManagerUpdate")
              .Method<&AudioSettings::InvokeOnAudioSourcePlay>("InvokeOnAudioSourcePlay")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, AudioConfigurationChangeHandler, ns, "AudioConfigurationChangeHandler")
              .Parent<MulticastDelegate>()
              .Sealed()
              .NestedIn(ClassOf<AudioSettings>::Get())
              .Register() != nullptr;
    // Runs last and also creates the manager's lists, which the update and play entry points above
    // depend on.
    ok &= RegisterEngineAudioExtensionClasses(image);
    return ok;
}
} // namespace OrreryEngine

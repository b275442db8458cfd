#pragma once
// Script-defined spatializer and ambisonic-decoder extensions of audio sources
// and of the active listener. The manager attaches one to a source when it
// starts playing and to the listener on the first update that finds one,
// when a definition names the plug-in the audio settings chose; it hands the
// extension the properties stored on the native component, updates every
// listed extension each audio-manager update and retires those whose source
// stopped, about an eighth of the list per update.
//
//   class Orbit : public AudioSourceExtension { void ExtensionUpdate() override { ... } };
//   auto* record = AudioExtensionPluginDefinition::New(PropertyName::op_Implicit(name), definition);
//   AudioExtensionManager::s_SourceSpatializerDefinitions->Add(record);
//   // from then on a playing spatialized source gets an Orbit
//
// This system registers no built-in definitions: the lists stay empty unless
// filled by other code. Main thread; the static state takes no lock.
#include "Scripts/Engine/Audio/AudioClasses.h"
#include "Scripts/Engine/Services/Services.h"
#include "corvid/Toolkit/Collections.h"

#include <cstdint>

namespace OrreryEngine
{
class AudioSourceExtension : public ScriptableObject
{
public:
    AudioSource* get_audioSource() { return m_audioSource; }
    void set_audioSource(AudioSource* source) { m_audioSource = source; }
    virtual void WriteExtensionProperty(PropertyName, float) {}
    virtual void Play() {}
    virtual void Stop() {}
    virtual void ExtensionUpdate() {}

    AudioSource* m_audioSource = nullptr;
    // The position in the manager's update list; -1 while not listed.
    int32_t m_ExtensionManagerUpdateIndex = -1;
};

class AudioListenerExtension : public ScriptableObject
{
public:
    AudioListener* get_audioListener() { return m_audioListener; }
    void set_audioListener(AudioListener* listener) { m_audioListener = listener; }
    virtual void WriteExtensionProperty(PropertyName, float) {}
    virtual void ExtensionUpdate() {}

    AudioListener* m_audioListener = nullptr;
};

// Where an extension class lives; its type is looked up once found.
class AudioExtensionDefinition : public corvid::Object
{
public:
    static AudioExtensionDefinition* New(corvid::String* assemblyName, corvid::String* nameSpace,
                                         corvid::String* typeName);
    // By "Namespace.Type, Assembly"; null when no such class is registered.
    corvid::ReflectionType* GetExtensionType();

    corvid::String* assemblyName = nullptr;
    corvid::String* extensionNamespace = nullptr;
    corvid::String* extensionTypeName = nullptr;
    corvid::ReflectionType* extensionType = nullptr;
};

// A definition offered for one plug-in name.
class AudioExtensionPluginDefinition : public corvid::Object
{
public:
    static AudioExtensionPluginDefinition* New(PropertyName pluginName, AudioExtensionDefinition* definition);

    PropertyName pluginName;
    AudioExtensionDefinition* definition = nullptr;
};

class AudioExtensionManager : public corvid::Object
{
public:
    typedef corvid::List<AudioExtensionPluginDefinition*> DefinitionList;

    static DefinitionList* s_ListenerSpatializerDefinitions;
    static DefinitionList* s_SourceSpatializerDefinitions;
    static DefinitionList* s_SourceAmbisonicDecoderDefinitions;
    static corvid::List<AudioSourceExtension*>* s_SourceExtensionsToUpdate;
    static int32_t s_NextStopIndex;
    static bool s_BuiltinDefinitionsRegistered;
    static PropertyName s_SourceExtensionName;
    static PropertyName s_ListenerExtensionName;

    // Empty lists; the names and the stop index back at their start values.
    static void StaticConstructor();
    static AudioListener* GetAudioListener();
    static void RegisterBuiltinDefinitions();
    // Null unless the source is spatialized and a definition of the
    // configured spatializer gives an extension.
    static AudioSourceExtension* AddSpatializerExtensionForSource(AudioSource* source);
    // As the source form, for a definition of either configured plug-in.
    static AudioListenerExtension* AddSpatializerExtensionForListener(AudioListener* listener);
    static AudioSourceExtension* AddAmbisonicDecoderExtension(AudioSource* source);
    // Hands the extension its owner's records of the (first written)
    // extension name, then clears those records.
    static void WriteSourceExtensionProperties(AudioSourceExtension* extension, corvid::String* extensionName);
    static void WriteListenerExtensionProperties(AudioListenerExtension* extension, corvid::String* extensionName);
    static void AddExtensionToManager(AudioSourceExtension* extension);
    static void RemoveExtensionFromManager(AudioSourceExtension* extension);
    static void GetReadyToPlay(AudioSourceExtension* extension);
    static void Update();
};

// Registers the classes above (after the audio classes). False when one is refused.
bool RegisterEngineAudioExtensionClasses(corvid::Image* image);
} // namespace OrreryEngine

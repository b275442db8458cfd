/*
 * Chooses, creates and drives the extension objects that plugins attach to audio sources and to
 * the listener. Definitions pair a plugin name with a type; when a source starts playing or the
 * listener is updated, the definition matching the current plugin supplies the type to
 * instantiate. Source extensions then join one shared update list, and each remembers its own
 * index in it, so list and indices must change together. Update runs the listener's extension,
 * then the listed ones, and then retires some of those whose sources have stopped.
 * StaticConstructor must run before any of this, because it creates the lists.
 */
#include "Scripts/Engine/Audio/AudioExtensions.h"

#include "Scripts/Engine/Events/Events.h"
#include "corvid/ClassBuilder.h"

#include <string>

namespace OrreryEngine
{
namespace
{
// Stands in for a null test throughout this file: a pointer can be non-null while its object is no
// longer live.
bool IsLive(Object* object)
{
    return Object::op_Implicit(object);
}

// A null type, or one without a class, gives the text "" instead of a null string, so the result
// can go straight to NameOf.
corvid::String* ClassNameOf(corvid::ReflectionType* type)
{
    corvid::Class* klass = type != nullptr ? corvid_class_from_system_type(type) : nullptr;
    return corvid::NewString(klass != nullptr ? corvid_class_get_name(klass) : "");
}

// Turns text into a PropertyName so that names can be compared by integer id instead of by
// characters.
PropertyName NameOf(corvid::String* text)
{
    return PropertyName::op_Implicit(text);
}
} // namespace

// Stores only the three parts of the type's name. The type itself is looked up by the first
// GetExtensionType call, so a definition can be made before its type can be found.
AudioExtensionDefinition* AudioExtensionDefinition::New(corvid::String* assemblyName, corvid::String* nameSpace,
                                                        corvid::String* typeName)
{
    auto* made = static_cast<AudioExtensionDefinition*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<AudioExtensionDefinition>::Get())));
    made->assemblyName = assemblyName;
    made->extensionNamespace = nameSpace;
    made->extensionTypeName = typeName;
    return made;
}

corvid::ReflectionType* AudioExtensionDefinition::GetExtensionType()
{
    // Only a successful lookup is remembered. After a failure the field stays null, and the next
    // call searches again.
    if (extensionType != nullptr)
        return extensionType;
    // A null part counts as empty text. The std::string copies the characters before the temporary
    // UTF-8 buffer goes away.
    const auto text = [](corvid::String* part) { return std::string(part ? corvid::ToUTF8(part).c_str() : ""); };
    // Builds "Namespace.Type, Assembly": the parts "Foo", "Bar" and "Baz" give "Foo.Bar, Baz".
    const std::string qualified = text(extensionNamespace) + "." + text(extensionTypeName) + ", " + text(assemblyName);
    const corvid::Class* found = Events::FindTypeByAssemblyQualifiedName(corvid::NewString(qualified.c_str()));
    extensionType = found != nullptr ? corvid_type_get_object(const_cast<corvid::Type*>(&found->byValType)) : nullptr;
    return extensionType;
}

AudioExtensionPluginDefinition* AudioExtensionPluginDefinition::New(PropertyName pluginName,
                                                                    AudioExtensionDefinition* definition)
{
    auto* made = static_cast<AudioExtensionPluginDefinition*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<AudioExtensionPluginDefinition>::Get())));
    made->pluginName = pluginName;
    made->definition = definition;
    return made;
}

// Three separate lists, because the listener, a source's spatializer and a source's ambisonic
// decoder are matched independently. All are null until StaticConstructor runs.
AudioExtensionManager::DefinitionList* AudioExtensionManager::s_ListenerSpatializerDefinitions = nullptr;
AudioExtensionManager::DefinitionList* AudioExtensionManager::s_SourceSpatializerDefinitions = nullptr;
AudioExtensionManager::DefinitionList* AudioExtensionManager::s_SourceAmbisonicDecoderDefinitions = nullptr;
// Extensions that get an ExtensionUpdate on each manager update. Its order is not stable, since a
// removal moves the last entry into the gap.
corvid::List<AudioSourceExtension*>* AudioExtensionManager::s_SourceExtensionsToUpdate = nullptr;
// Where the next search for stopped sources resumes; it persists between updates so that
// successive windows cover the whole list.
int32_t AudioExtensionManager::s_NextStopIndex = 0;
bool AudioExtensionManager::s_BuiltinDefinitionsRegistered = false;
// Extension names used to pick property records, one for sources and one for the listener. An id
// of 0 means not resolved yet, and WriteProperties then fills it in.
PropertyName AudioExtensionManager::s_SourceExtensionName;
PropertyName AudioExtensionManager::s_ListenerExtensionName;

// Sets every static of the manager, so running it again drops all definitions and listed
// extensions and starts afresh.
void AudioExtensionManager::StaticConstructor()
{
    s_ListenerSpatializerDefinitions = DefinitionList::New();
    s_SourceSpatializerDefinitions = DefinitionList::New();
    s_SourceAmbisonicDecoderDefinitions = DefinitionList::New();
    s_SourceExtensionsToUpdate = corvid::List<AudioSourceExtension*>::New();
    s_NextStopIndex = 0;
    s_BuiltinDefinitionsRegistered = false;
    s_SourceExtensionName = PropertyName{};
    s_ListenerExtensionName = PropertyName{};
}

void AudioExtensionManager::RegisterBuiltinDefinitions()
{
    // There are no built-in extensions; the flag keeps the contract of doing it once.
    s_BuiltinDefinitionsRegistered = true;
}

// Returns the source's live extension if it has one; otherwise tries the definitions in list order
// and returns the first that yields a live object, or null if none does.
AudioSourceExtension* AudioExtensionManager::AddSpatializerExtensionForSource(AudioSource* source)
{
    if (!source->get_spatialize())
        return nullptr;
    auto* current = static_cast<AudioSourceExtension*>(source->m_SpatializerExtension);
    if (IsLive(current))
        return current;
    RegisterBuiltinDefinitions();
    for (int32_t i = 0; i < s_SourceSpatializerDefinitions->Count(); ++i)
    {
        AudioExtensionPluginDefinition* record = s_SourceSpatializerDefinitions->Get(i);
        // The plugin name is read anew for each record, and the comparison is by id.
        if (record->pluginName.id != NameOf(AudioSettings::GetSpatializerPluginName()).id)
            continue;
        corvid::ReflectionType* type = record->definition->GetExtensionType();
        auto* extension = static_cast<AudioSourceExtension*>(source->AddSpatializerExtension(type));
        // A matching name is not enough: if the type gives no usable instance, the search goes on
        // to later records.
        if (!IsLive(extension))
            continue;
        // Must precede the property copy, which finds the source through the extension's
        // get_audioSource.
        extension->set_audioSource(source);
        source->m_SpatializerExtension = extension;
        WriteSourceExtensionProperties(extension, ClassNameOf(type));
        return extension;
    }
    return nullptr;
}

// Follows the same search as the spatializer form, with two differences: no property records are
// copied, and nothing here checks that the clip is ambisonic. InvokeOnAudioSourcePlay makes that
// check before calling.
AudioSourceExtension* AudioExtensionManager::AddAmbisonicDecoderExtension(AudioSource* source)
{
    auto* current = static_cast<AudioSourceExtension*>(source->m_AmbisonicExtension);
    if (IsLive(current))
        return current;
    RegisterBuiltinDefinitions();
    for (int32_t i = 0; i < s_SourceAmbisonicDecoderDefinitions->Count(); ++i)
    {
        AudioExtensionPluginDefinition* record = s_SourceAmbisonicDecoderDefinitions->Get(i);
        if (record->pluginName.id != NameOf(AudioSettings::GetAmbisonicDecoderPluginName()).id)
            continue;
        auto* extension =
            static_cast<AudioSourceExtension*>(source->AddAmbisonicExtension(record->definition->GetExtensionType()));
        if (!IsLive(extension))
            continue;
        extension->set_audioSource(source);
        source->m_AmbisonicExtension = extension;
        return extension;
    }
    return nullptr;
}

// Called on every Update, so the early return for a live extension is the usual path once one has
// been attached.
AudioListenerExtension* AudioExtensionManager::AddSpatializerExtensionForListener(AudioListener* listener)
{
    auto* current = static_cast<AudioListenerExtension*>(listener->m_SpatializerExtension);
    if (IsLive(current))
        return current;
    RegisterBuiltinDefinitions();
    for (int32_t i = 0; i < s_ListenerSpatializerDefinitions->Count(); ++i)
    {
        AudioExtensionPluginDefinition* record = s_ListenerSpatializerDefinitions->Get(i);
        // A listener definition matches if it names either the spatializer or the ambisonic
        // decoder plugin; it is skipped only when it names neither.
        if (record->pluginName.id != NameOf(AudioSettings::GetSpatializerPluginName()).id &&
            record->pluginName.id != NameOf(AudioSettings::GetAmbisonicDecoderPluginName()).id)
            continue;
        corvid::ReflectionType* type = record->definition->GetExtensionType();
        auto* extension = static_cast<AudioListenerExtension*>(listener->AddExtension(type));
        if (!IsLive(extension))
            continue;
        // As with sources, the owner has to be set before the properties are written, because the
        // writer asks the extension for it.
        extension->set_audioListener(listener);
        listener->m_SpatializerExtension = extension;
        WriteListenerExtensionProperties(extension, ClassNameOf(type));
        return extension;
    }
    return nullptr;
}

namespace
{
// The records of the owner's extension name go to the extension, then are cleared.
template <class Owner, class Extension>
void WriteProperties(Owner* owner, Extension* extension, PropertyName& ownName, corvid::String* extensionName)
{
    // ownName refers to one of the manager's statics, so the name resolved here is kept for later
    // calls.
    if (ownName.id == 0)
        ownName = NameOf(extensionName);
    // Records of several extensions can share the owner's table, so each record's extension name
    // is compared before its property name and value are passed on.
    for (int32_t i = 0; i < owner->GetNumExtensionProperties(); ++i)
        if (owner->ReadExtensionName(i).id == ownName.id)
            extension->WriteExtensionProperty(owner->ReadExtensionPropertyName(i),
                                              owner->ReadExtensionPropertyValue(i));
    // Clearing waits until the loop is over, so the count and indices are not disturbed while
    // records are being read.
    owner->ClearExtensionProperties(ownName);
}
} // namespace

void AudioExtensionManager::WriteSourceExtensionProperties(AudioSourceExtension* extension,
                                                           corvid::String* extensionName)
{
    WriteProperties(extension->get_audioSource(), extension, s_SourceExtensionName, extensionName);
}

void AudioExtensionManager::WriteListenerExtensionProperties(AudioListenerExtension* extension,
                                                             corvid::String* extensionName)
{
    WriteProperties(extension->get_audioListener(), extension, s_ListenerExtensionName, extensionName);
}

// An index of -1 means not listed; with any other value the call does nothing, so replaying a
// source does not list its extension twice.
void AudioExtensionManager::AddExtensionToManager(AudioSourceExtension* extension)
{
    RegisterBuiltinDefinitions();
    if (extension->m_ExtensionManagerUpdateIndex != -1)
        return;
    s_SourceExtensionsToUpdate->Add(extension);
    // The new entry is last, so its index is the count after adding minus one: the fourth entry
    // gets index 3.
    extension->m_ExtensionManagerUpdateIndex = s_SourceExtensionsToUpdate->Count() - 1;
}

// Removes without shifting the list. Taking B out of A, B, C, D moves D into slot 1, sets D's
// index to 1 and drops slot 3, leaving A, D, C. An index outside the list changes no entry.
void AudioExtensionManager::RemoveExtensionFromManager(AudioSourceExtension* extension)
{
    const int32_t index = extension->m_ExtensionManagerUpdateIndex;
    const int32_t count = s_SourceExtensionsToUpdate->Count();
    if (index >= 0 && index < count)
    {
        AudioSourceExtension* last = s_SourceExtensionsToUpdate->Get(count - 1);
        s_SourceExtensionsToUpdate->Set(index, last);
        last->m_ExtensionManagerUpdateIndex = index;
        s_SourceExtensionsToUpdate->RemoveAt(count - 1);
    }
    // Must come last: when the extension is itself the final entry, last is the same object and
    // has just been given its old index again.
    extension->m_ExtensionManagerUpdateIndex = -1;
}

// Play is called on every start, even if the extension is already listed; only the listing is
// skipped then.
void AudioExtensionManager::GetReadyToPlay(AudioSourceExtension* extension)
{
    if (!IsLive(extension))
        return;
    extension->Play();
    AddExtensionToManager(extension);
}

// The per-update driver: listener extension first, then all listed source extensions, then a
// partial check for stopped sources. A stopped source's extension can therefore receive a few more
// updates before its turn comes.
void AudioExtensionManager::Update()
{
    RegisterBuiltinDefinitions();
    AudioListener* listener = GetAudioListener();
    if (listener != nullptr)
    {
        AudioListenerExtension* extension = AddSpatializerExtensionForListener(listener);
        if (IsLive(extension))
            extension->ExtensionUpdate();
    }
    corvid::List<AudioSourceExtension*>* list = s_SourceExtensionsToUpdate;
    // Count is read again on each pass, so the bound follows the list if an update changes its
    // length.
    for (int32_t i = 0; i < list->Count(); ++i)
        list->Get(i)->ExtensionUpdate();

    // Stopped sources are found a window at a time: count / 8 + 1 checks.
    if (s_NextStopIndex >= list->Count())
        s_NextStopIndex = 0;
    if (list->Count() == 0)
        return;
    // Spreads the cost over several updates: 7 entries give 1 check, 8 give 2 and 20 give 3. The +
    // 1 guarantees progress on short lists, where the division gives 0.
    const int32_t checks = list->Count() / 8 + 1;
    for (int32_t n = 0; n < checks; ++n)
    {
        AudioSourceExtension* extension = list->Get(s_NextStopIndex);
        AudioSource* source = extension->get_audioSource();
        // Liveness is tested first, so the enabled and playing queries are not made on a dead
        // source.
        if (!IsLive(source) || !source->get_enabled() || !source->get_isPlaying())
        {
            // Stop comes before the removal and ends the extension's run; a later GetReadyToPlay
            // can play and list it again, because its index is back at -1.
            extension->Stop();
            RemoveExtensionFromManager(extension); // the swapped-in one is looked at next
        }
        else
            ++s_NextStopIndex;
        // Wraps after either an advance or a removal: taking out the last entry leaves the index
        // equal to the new count.
        if (s_NextStopIndex >= list->Count())
            s_NextStopIndex = 0;
        if (list->Count() == 0)
            break;
    }
}

// The two abstract bases expose their play, stop, update and property hooks as virtual methods for
// concrete extensions to override. The result is false if any class is refused.
bool RegisterEngineAudioExtensionClasses(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine";
    bool ok =
        CORVID_CLASS(image, AudioSourceExtension, ns, "AudioSourceExtension")
            .Parent<ScriptableObject>()
            .Abstract()
            .Field("m_audioSource", &AudioSourceExtension::m_audioSource, kFieldPrivate)
            .Field("m_ExtensionManagerUpdateIndex", &AudioSourceExtension::m_ExtensionManagerUpdateIndex, kFieldPrivate)
            .Method<&AudioSourceExtension::get_audioSource>("get_audioSource")
            .Method<&AudioSourceExtension::set_audioSource>("set_audioSource")
            .Method<&AudioSourceExtension::WriteExtensionProperty>("WriteExtensionProperty", kMethodVirtual)
            .Method<&AudioSourceExtension::Play>("Play", kMethodVirtual)
            .Method<&AudioSourceExtension::Stop>("Stop", kMethodVirtual)
            .Method<&AudioSourceExtension::ExtensionUpdate>("ExtensionUpdate", kMethodVirtual)
            .Register() != nullptr;
    ok &= CORVID_CLASS(image, AudioListenerExtension, ns, "AudioListenerExtension")
              .Parent<ScriptableObject>()
              .Abstract()
              .Field("m_audioListener", &AudioListenerExtension::m_audioListener, kFieldPrivate)
              .Method<&AudioListenerExtension::get_audioListener>("get_audioListener")
              .Method<&AudioListenerExtension::set_audioListener>("set_audioListener")
              .Method<&AudioListenerExtension::WriteExtensionProperty>("WriteExtensionProperty", kMethodVirtual)
              .Method<&AudioListenerExtension::ExtensionUpdate>("ExtensionUpdate", kMethodVirtual)
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, AudioExtensionDefinition, ns, "AudioExtensionDefinition")
              .Sealed()
              .Field("assemblyName", &AudioExtensionDefinition::assemblyName, kFieldPrivate)
              .Field("extensionNamespace", &AudioExtensionDefinition::extensionNamespace, kFieldPrivate)
              .Field("extensionTypeName", &AudioExtensionDefinition::extensionTypeName, kFieldPrivate)
              .Field("extensionType", &AudioExtensionDefinition::extensionType, kFieldPrivate)
              .Method<&AudioExtensionDefinition::GetExtensionType>("GetExtensionType")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, AudioExtensionPluginDefinition, ns, "AudioExtensionPluginDefinition")
              .Sealed()
              .Field("pluginName", &AudioExtensionPluginDefinition::pluginName, kFieldPrivate)
              .Field("definition", &AudioExtensionPluginDefinition::definition, kFieldPrivate)
              .Register() != nullptr;
    // The source and listener forms of AddSpatializerExtension and WriteExtensionProperties are
    // registered under shared names as overloads, told apart by their parameter types.
    ok &= CORVID_CLASS(image, AudioExtensionManager, ns, "AudioExtensionManager")
              .Sealed()
              .StaticField("m_ListenerSpatializerExtensionDefinitions",
                           &AudioExtensionManager::s_ListenerSpatializerDefinitions, kFieldPrivate)
              .StaticField("m_SourceSpatializerExtensionDefinitions",
                           &AudioExtensionManager::s_SourceSpatializerDefinitions, kFieldPrivate)
              .StaticField("m_SourceAmbisonicDecoderExtensionDefinitions",
                           &AudioExtensionManager::s_SourceAmbisonicDecoderDefinitions, kFieldPrivate)
              .StaticField("m_SourceExtensionsToUpdate", &AudioExtensionManager::s_SourceExtensionsToUpdate,
                           kFieldPrivate)
              .StaticField("m_NextStopIndex", &AudioExtensionManager::s_NextStopIndex, kFieldPrivate)
              .StaticField("m_BuiltinDefinitionsRegistered", &AudioExtensionManager::s_BuiltinDefinitionsRegistered,
                           kFieldPrivate)
              .StaticField("m_SpatializerName", &AudioExtensionManager::s_SourceExtensionName, kFieldPrivate)
              .StaticField("m_ListenerSpatializerName", &AudioExtensionManager::s_ListenerExtensionName, kFieldPrivate)
              .Method<&AudioExtensionManager::GetAudioListener>("GetAudioListener")
              .Method<&AudioExtensionManager::RegisterBuiltinDefinitions>("RegisterBuiltinDefinitions")
              .Method<&AudioExtensionManager::AddSpatializerExtensionForSource>("AddSpatializerExtension")
              .Method<&AudioExtensionManager::AddSpatializerExtensionForListener>("AddSpatializerExtension")
              .Method<&AudioExtensionManager::AddAmbisonicDecoderExtension>("AddAmbisonicDecoderExtension")
              .Method<&AudioExtensionManager::WriteSourceExtensionProperties>("WriteExtensionProperties")
              .Method<&AudioExtensionManager::WriteListenerExtensionProperties>("WriteExtensionProperties")
              .Method<&AudioExtensionManager::AddExtensionToManager>("AddExtensionToManager")
              .Method<&AudioExtensionManager::RemoveExtensionFromManager>("RemoveExtensionFromManager")
              .Method<&AudioExtensionManager::GetReadyToPlay>("GetReadyToPlay")
              .Method<&AudioExtensionManager::Update>("Update")
              .Register() != nullptr;
    // The lists are created only after every class here has been accepted; otherwise they stay
    // null and the caller gets false.
    if (ok)
        AudioExtensionManager::StaticConstructor();
    return ok;
}
} // namespace OrreryEngine

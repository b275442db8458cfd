/*
 * Adds components to game objects and creates game objects with components named by string. A
 * checked addition runs in two phases: CollectComponentsWithoutAdding recurses through the
 * requirements and fills a plan without touching the game object, then AddComponentUnchecked
 * carries out the plan entry by entry. Script classes are reached through one replaceable
 * interface, s_Scripting. Attaching, messaging and awakening can run code that destroys objects,
 * so instance IDs are taken beforehand and checked with IsAlive before a pointer is used again.
 * Refusals are described in the caller's message string, while the creation functions log them.
 */
#include "Runtime/BaseClasses/GameObjectUtility.h"

#include "Runtime/BaseClasses/GameObjectUtilityDetail.h"
#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/ComponentRequirements.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/Bootstrap/BootConfig.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Word.h"

namespace gameobject_utility_detail
{
// Stands in while no scripting backend is set, so callers can use s_Scripting without a null
// check. Its answers make script lookups come up empty: no class, no script, no subclass relation.
class NullGameObjectUtilityScripting : public IGameObjectUtilityScripting
{
public:
    MonoScript* FindRuntimeScript(ScriptingClassPtr) override { return nullptr; }
    MonoScript* FindRuntimeScriptByName(const char*) override { return nullptr; }
    // Any value other than 0 makes ValidateScriptComponent refuse the script; -2 has no branch of
    // its own there and ends in the last one.
    int GetScriptType(MonoScript*) override { return -2; }
    bool IsEditorScript(MonoScript*) override { return false; }
    const char* GetScriptName(MonoScript*) override { return ""; }
    const char* GetScriptClassName(MonoScript*) override { return ""; }
    ScriptingClassPtr GetScriptClass(MonoScript*) override { return nullptr; }
    ScriptingClassPtr GetBehaviourClass(Orrery::Component*) override { return nullptr; }
    const char* GetBehaviourScriptClassName(Orrery::Component*) override { return ""; }
    bool IsBehaviourBeingDestroyed(Orrery::Component*) override { return false; }
    void SetBehaviourScript(Orrery::Component*, MonoScript*) override {}
    void SetBehaviourClass(Orrery::Component*, ScriptingClassPtr) override {}
    const char* GetClassName(ScriptingClassPtr) override { return ""; }
    const char* GetClassNamespace(ScriptingClassPtr) override { return ""; }
    bool IsSubclassOf(ScriptingClassPtr, ScriptingClassPtr) override { return false; }
    ScriptingClassPtr GetClassForNativeType(const Orrery::Type*) override { return nullptr; }
    ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr) override { return nullptr; }
    void GetRequiredComponents(ScriptingClassPtr, dynamic_array<ScriptingClassPtr>&) override {}
};

NullGameObjectUtilityScripting s_NullScripting;
// Never null: it starts at the null implementation, and SetGameObjectUtilityScripting puts that
// back when given null. The pointer is borrowed; nothing here deletes the implementation.
IGameObjectUtilityScripting* s_Scripting = &s_NullScripting;

// The managed class a visited entry stands for: its script class, or the class
// wrapping its native type.
ScriptingClassPtr ManagedClassOf(const AddComponentData& entry)
{
    return entry.klass != nullptr ? entry.klass : s_Scripting->GetClassForNativeType(entry.type);
}

// Where a script-declared requirement is satisfied already, or is taken up already.
bool IsScriptRequirementMet(GameObject& gameObject, ScriptingClassPtr required, const AddComponentDataList& visited)
{
    // Planned entries count as well as attached components, because nothing is attached while the
    // plan is being collected. This also ends cycles: if A requires B and B requires A, A is
    // already in visited when the requirements of B are examined.
    for (const AddComponentData& entry : visited)
    {
        ScriptingClassPtr klass = ManagedClassOf(entry);
        if (klass != nullptr && s_Scripting->IsSubclassOf(klass, required))
            return true;
    }
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (IsComponentSubclassOfMonoClass(gameObject.GetComponentPtrAtIndex(i), required))
            return true;
    return false;
}

bool IsEngineNamespace(const char* nameSpace)
{
    // The dot in the prefix keeps unrelated names out: "OrreryEngine.UI" passes,
    // "OrreryEngineTools" does not.
    return nameSpace != nullptr && (StrICmp(nameSpace, "OrreryEngine") == 0 || BeginsWith(nameSpace, "OrreryEngine."));
}

// The type and class to add for a script-declared requirement; false when the
// requirement names a script class without a runtime script.
bool ChooseAdditionForScriptRequirement(ScriptingClassPtr required, AddComponentData& addition)
{
    IGameObjectUtilityScripting& scripting = *s_Scripting;
    // An engine class is added by its native type when that type is a component. An engine class
    // without such a type falls through to the script lookup below, like any other class.
    if (IsEngineNamespace(scripting.GetClassNamespace(required)))
    {
        const Orrery::Type* native = Orrery::Type::FindTypeByName(SafeName(scripting.GetClassName(required)));
        if (native != nullptr && native->IsDerivedFrom(TypeOf<Orrery::Component>()))
        {
            addition.type = native;
            addition.klass = nullptr;
            return true;
        }
    }
    MonoScript* script = scripting.FindRuntimeScript(required);
    if (script == nullptr)
        return false;
    addition.type = MonoBehaviourType();
    // The class is read back from the script found, not copied from the requirement.
    addition.klass = scripting.GetScriptClass(script);
    return true;
}

// Produces a component of the type, or logs nothing and gives null.
Orrery::Component* ProduceComponent(const Orrery::Type* type, core::string* message)
{
    Object* object = Object::Produce(TypeOf<Orrery::Component>(), type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
    {
        SetMessage(message, Format("Failure to create component of type '%s' (0x%08X)", type->GetName(),
                                   uint32_t(type->GetPersistentTypeID())));
        return nullptr;
    }
    return static_cast<Orrery::Component*>(object);
}

// After a list operation that may have refused: the component is attached to the
// game object, or it is destroyed (when still free) and false is returned.
bool IsAttachedOrDiscard(Orrery::Component* component, int componentID, GameObject& gameObject, int gameObjectID)
{
    // The ID test has to come first, because the list operation may have destroyed the component
    // and left the pointer dangling.
    if (!IsAlive(component, componentID))
        return false;
    if (IsAlive(&gameObject, gameObjectID) && component->GetGameObjectPtr() == &gameObject)
        return true;
    // Only a component that belongs to no game object is destroyed here; one that has ended up on
    // another game object is left alone, though the result is still false.
    if (component->GetGameObjectPtr() == nullptr)
        DestroySingleObject(component);
    return false;
}

} // namespace gameobject_utility_detail

IGameObjectUtilityScripting& GetGameObjectUtilityScripting()
{
    return *gameobject_utility_detail::s_Scripting;
}

void SetGameObjectUtilityScripting(IGameObjectUtilityScripting* scripting)
{
    using namespace gameobject_utility_detail;
    // Null restores the null implementation, which keeps s_Scripting usable at any time.
    s_Scripting = scripting != nullptr ? scripting : &s_NullScripting;
}

// Adding components -----------------------------------------------------------

bool CollectComponentsWithoutAdding(GameObject& gameObject, const Orrery::Type* type, ScriptingClassPtr klass,
                                    AddComponentDataList& plan, AddComponentDataList& visited, core::string* message)
{
    using namespace gameobject_utility_detail;
    IGameObjectUtilityScripting& scripting = *s_Scripting;
    const char* name = gameObject.GetName();

    // The checks run before anything is recorded, and the first failure sets the message and ends
    // the whole collection. A false result can leave entries in plan and visited, so the lists are
    // only meaningful after true.
    if (gameObject.IsDestroying())
    {
        SetMessage(message, "Can't add component to object that is being destroyed.");
        return false;
    }
    // Must precede the checks below, which use type without testing it and quote its name in their
    // messages.
    if (type == nullptr || !type->IsDerivedFrom(TypeOf<Orrery::Component>()))
    {
        SetMessage(message, Format("Can't add component because '%s' is not derived from Component.",
                                   type != nullptr ? type->GetName() : "(null)"));
        return false;
    }
    if (Orrery::Component* conflicting = FindConflictingComponent(gameObject, type))
    {
        SetMessage(
            message,
            Format("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
                   type->GetName(), name, conflicting->GetType()->GetName()));
        return false;
    }
    const ComponentRequirements::TypeSet& conflicts = FindConflictingComponents(type);
    // The same conflict test against the components planned so far, which the game object does not
    // hold yet. A requirement can therefore be refused because of the very component that asked
    // for it.
    for (const AddComponentData& entry : visited)
    {
        for (const Orrery::Type* conflict : conflicts)
        {
            if (entry.type->IsDerivedFrom(conflict))
            {
                SetMessage(
                    message,
                    Format("Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                           type->GetName(), name, conflict->GetName()));
                return false;
            }
        }
    }
    // CanAddComponent tests for conflicts too, but those were ruled out above, so a refusal here
    // means a component of this type is present and may not be repeated. That is why the message
    // can name that one cause.
    if (!CanAddComponent(gameObject, type))
    {
        SetMessage(message, Format("Can't add component '%s' to %s because such a component is already added to the "
                                   "game object!",
                                   type->GetName(), name));
        return false;
    }
    // Both conditions are needed: a persistent game object that may be edited passes, and so does
    // a non-persistent one that carries the flag.
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & Object::kNotEditable) != 0)
    {
        SetMessage(message, Format("Can't add component '%s' to %s because the game object is a generated prefab and "
                                   "can only be modified through an AssetPostprocessor.",
                                   type->GetName(), name));
        return false;
    }
    if (type->IsAbstract())
    {
        SetMessage(message, Format("Cannot add component of type '%s' because it is abstract. Add component of type "
                                   "that is derived from '%s' instead.",
                                   type->GetName(), type->GetName()));
        return false;
    }

    // Recorded before the requirements are followed, so that a requirement leading back to this
    // type finds it taken and the recursion ends. It comes after the conflict test, so an entry is
    // not compared with itself.
    visited.push_back(AddComponentData{type, klass});

    // The set lives in the filled tables, which nothing below changes.
    for (const Orrery::Type* required : FindRequiredComponentsForComponent(type))
    {
        // An attached component of a derived type satisfies the requirement as well.
        if (gameObject.QueryComponentByType(required) != nullptr)
            continue;
        bool taken = false;
        // Counts planned types too, so two components that require the same type lead to one
        // addition, not two.
        for (const AddComponentData& entry : visited)
            taken = taken || entry.type->IsDerivedFrom(required);
        if (taken)
            continue;
        // The abstract test goes first so that an abstract requirement yields a message listing
        // the concrete types to choose from; the recursive call would only report that the type is
        // abstract. The class is null because native requirements have none.
        if (!CheckForAbstractClass(gameObject, required, message) ||
            !CollectComponentsWithoutAdding(gameObject, required, nullptr, plan, visited, message))
            return false;
    }

    // Script rules apply only to exactly the script behaviour type.
    if (type == MonoBehaviourType())
    {
        // A class without a runtime script skips the validation and may still be added. A null
        // class is accepted too, since CanAddScript lets it pass.
        MonoScript* script = klass != nullptr ? scripting.FindRuntimeScript(klass) : nullptr;
        if (script != nullptr && !ValidateScriptComponent(script, message))
            return false;

        ScriptingClassPtr limitingBase = nullptr;
        ScriptingClassPtr existing = nullptr;
        // A refusal implies that klass is not null and that both output classes have been filled
        // in, so the messages below can use them directly.
        if (!CanAddScript(gameObject, klass, &limitingBase, &existing))
        {
            const char* scriptName =
                SafeName(script != nullptr ? scripting.GetScriptClassName(script) : scripting.GetClassName(klass));
            const char* existingName = SafeName(scripting.GetClassName(existing));
            // If Door may occur once and a Door is attached, the short message is enough. If the
            // attached one is a SlidingDoor derived from Door, the second line names Door, because
            // the limit comes from the base and not from the attached class.
            if (existing == limitingBase)
                SetMessage(message, Format("Can't add '%s' to %s because a '%s' is already added to the game object!",
                                           scriptName, name, existingName));
            else
                SetMessage(message,
                           Format("Can't add '%s' to %s because a '%s' is already added to the game "
                                  "object!\nA GameObject can only contain one '%s' component.",
                                  scriptName, name, existingName, SafeName(scripting.GetClassName(limitingBase))));
            return false;
        }

        if (klass != nullptr)
        {
            dynamic_array<ScriptingClassPtr> requiredClasses(kMemTempAlloc);
            scripting.GetRequiredComponents(klass, requiredClasses);
            for (ScriptingClassPtr required : requiredClasses)
            {
                // Visited is consulted anew for each requirement, since following an earlier one
                // may have added entries that satisfy this one.
                if (required == nullptr || IsScriptRequirementMet(gameObject, required, visited))
                    continue;
                AddComponentData addition = {nullptr, nullptr};
                // A requirement for which nothing addable is found is passed over and does not
                // block the component.
                if (!ChooseAdditionForScriptRequirement(required, addition))
                    continue;
                if (!CheckForAbstractClass(gameObject, addition.type, message) ||
                    !CollectComponentsWithoutAdding(gameObject, addition.type, addition.klass, plan, visited, message))
                    return false;
            }
        }
    }

    // Recorded only after its requirements, so they get attached first. If A requires B and B
    // requires C, visited becomes A, B, C while plan becomes C, B, A. The requested component is
    // thus last in the plan, which AddComponent relies on for its result.
    plan.push_back(AddComponentData{type, klass});
    return true;
}

Orrery::Component* AddComponent(GameObject& gameObject, const Orrery::Type* type, ScriptingClassPtr klass,
                                core::string* message)
{
    using namespace gameobject_utility_detail;
    AddComponentDataList plan(kMemTempAlloc);
    AddComponentDataList visited(kMemTempAlloc);
    // Nothing is attached unless the whole plan was accepted, so a refused requirement leaves the
    // game object as it was.
    if (!CollectComponentsWithoutAdding(gameObject, type, klass, plan, visited, message) || plan.empty())
        return nullptr;

    const int gameObjectID = gameObject.GetInstanceID();
    Orrery::Component* result = nullptr;
    for (const AddComponentData& addition : plan)
    {
        // An earlier addition's awakening may have destroyed the game object.
        if (!IsAlive(&gameObject, gameObjectID))
            return nullptr;
        core::string own(kMemTempAlloc);
        // Each round overwrites result, and the requested component comes last, so its pointer is
        // the one returned. A null from an earlier addition does not stop the loop, but its
        // message is kept.
        result = AddComponentUnchecked(gameObject, addition.type, addition.klass, &own);
        if (message != nullptr && !own.empty())
            message->append(own);
    }
    return result;
}

Orrery::Component* AddComponent(GameObject& gameObject, const char* className, core::string* message)
{
    using namespace gameobject_utility_detail;
    if (className == nullptr)
    {
        SetMessage(message, Format("Can't add component because class '%s' doesn't exist!", "(null)"));
        return nullptr;
    }
    const char kEnginePrefix[] = "OrreryEngine.";
    // The array size counts the terminating zero, hence the minus one: 14 - 1 skips 13 characters
    // and turns "OrreryEngine.Light" into "Light". Later lookups and messages use the shortened
    // name.
    if (BeginsWith(className, kEnginePrefix))
        className += sizeof(kEnginePrefix) - 1;

    const Orrery::Type* type = Orrery::Type::FindTypeByName(className);
    // Native components take precedence; a script of the same name is only looked up when no
    // native component type matches.
    if (type != nullptr && type->IsDerivedFrom(TypeOf<Orrery::Component>()))
        return AddComponent(gameObject, type, nullptr, message);
    if (MonoScript* script = s_Scripting->FindRuntimeScriptByName(className))
        return AddComponent(gameObject, MonoBehaviourType(), s_Scripting->GetScriptClass(script), message);
    // A type found at this point exists but is not a component, and no script carries the name
    // either, so the two messages tell a wrong kind of class from an unknown one.
    if (type != nullptr)
        SetMessage(message, Format("Can't add component because '%s' is not derived from Component.", className));
    else
        SetMessage(message, Format("Can't add component because class '%s' doesn't exist!", className));
    return nullptr;
}

Orrery::Component* AddComponentUnchecked(GameObject& gameObject, const Orrery::Type* type, ScriptingClassPtr klass,
                                         core::string* message)
{
    using namespace gameobject_utility_detail;
    // Looks the script up from the class; when none is found, the overload below falls back to
    // setting the class alone.
    MonoScript* script = klass != nullptr ? s_Scripting->FindRuntimeScript(klass) : nullptr;
    return AddComponentUnchecked(gameObject, type, klass, script, message);
}

Orrery::Component* AddComponentUnchecked(GameObject& gameObject, const Orrery::Type* type, ScriptingClassPtr klass,
                                         MonoScript* script, core::string* message)
{
    using namespace gameobject_utility_detail;
    if (type == nullptr)
        return nullptr;
    // Refuses only exactly Transform when exactly that type is attached. A type derived from
    // Transform goes on and replaces the existing transform further down.
    if (type == TypeOf<Transform>() && gameObject.QueryComponentByExactType(TypeOf<Transform>()) != nullptr)
    {
        SetMessage(message, Format("Can't add a %s component because one is already added.", "Transform"));
        return nullptr;
    }

    Orrery::Component* component = ProduceComponent(type, message);
    if (component == nullptr)
        return nullptr;
    // Both IDs are read while the pointers are known to be good; the later IsAlive calls compare
    // against them.
    const int componentID = component->GetInstanceID();
    const int gameObjectID = gameObject.GetInstanceID();
    // Runs while the component is still unattached; the paths that do not replace a transform
    // reset it a second time once it has a game object.
    component->Reset();

    if (type->IsDerivedFrom(TypeOf<Transform>()))
    {
        Transform* transform = static_cast<Transform*>(component);
        // A game object keeps one transform, so a second one takes the place of the first. The
        // replacement gets ResetReplacement where the other paths call Reset and SmartReset.
        if (gameObject.QueryTransform() != nullptr)
        {
            gameObject.ReplaceTransformComponentInternal(transform);
            if (!IsAttachedOrDiscard(component, componentID, gameObject, gameObjectID))
                return nullptr;
            transform->ResetReplacement();
        }
        else
        {
            gameObject.AddFirstTransformComponentInternal(transform);
            if (!IsAttachedOrDiscard(component, componentID, gameObject, gameObjectID))
                return nullptr;
            component->Reset();
            component->SmartReset();
        }
    }
    else
    {
        gameObject.AddComponentInternal(component);
        if (!IsAttachedOrDiscard(component, componentID, gameObject, gameObjectID))
            return nullptr;
        // The script or class is set once the behaviour is attached and before the second reset,
        // so Reset and SmartReset run on a behaviour that already has it. Setting it may destroy
        // the component, hence the test that follows.
        if (IsMonoBehaviour(*component))
        {
            if (script != nullptr)
                s_Scripting->SetBehaviourScript(component, script);
            else
                s_Scripting->SetBehaviourClass(component, klass);
            if (!IsAlive(component, componentID))
                return nullptr;
        }
        component->Reset();
        component->SmartReset();
    }

    MessageData data(component, TypeOf<Orrery::Component>());
    // Receivers are told before AwakeFromLoad is called below, so they see a component that is
    // attached and reset but not yet awakened here.
    gameObject.SendMessageAny(kDidAddComponent, data);
    // A receiver may have destroyed the new component or its game object.
    if (!IsAlive(component, componentID) || !IsAlive(&gameObject, gameObjectID))
        return nullptr;
    component->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Awakening may destroy the component as well, so the pointer is only returned after one more
    // test.
    return IsAlive(component, componentID) ? component : nullptr;
}

// Attaches a component through the plain list operation, without the replacement logic of
// AddComponentUnchecked and without sending kDidAddComponent. It has no message parameter, so a
// failed creation is logged against the game object.
Orrery::Component* AddTransformComponentUnchecked(GameObject& gameObject, const Orrery::Type* type)
{
    using namespace gameobject_utility_detail;
    if (type == nullptr)
        return nullptr;
    core::string message(kMemTempAlloc);
    Orrery::Component* component = ProduceComponent(type, &message);
    if (component == nullptr)
    {
        ErrorStringObject(message.c_str(), gameObject.GetInstanceID());
        return nullptr;
    }
    const int componentID = component->GetInstanceID();
    component->Reset();
    gameObject.AddComponentInternal(component);
    if (!IsAttachedOrDiscard(component, componentID, gameObject, gameObject.GetInstanceID()))
        return nullptr;
    component->Reset();
    component->SmartReset();
    component->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return IsAlive(component, componentID) ? component : nullptr;
}

bool CanAddComponent(GameObject& gameObject, const Orrery::Type* type)
{
    if (type == nullptr)
        return false;
    // The query also finds derived types, so an attached subclass counts as a duplicate unless the
    // type allows several.
    if (gameObject.QueryComponentByType(type) != nullptr && !DoesComponentAllowMultipleInclusion(type))
        return false;
    return FindConflictingComponent(gameObject, type) == nullptr;
}

Orrery::Component* FindConflictingComponent(GameObject& gameObject, const Orrery::Type* type)
{
    if (type == nullptr)
        return nullptr;
    const ComponentRequirements::TypeSet& conflicts = FindConflictingComponents(type);
    if (conflicts.empty())
        return nullptr;
    // Compares the type index stored in each pair, so the components themselves are not
    // dereferenced. The first match in container order is returned, and empty slots are skipped.
    for (const GameObject::ComponentPair& pair : gameObject.GetComponentContainer())
    {
        if (pair.component == nullptr)
            continue;
        for (const Orrery::Type* conflict : conflicts)
            if (Orrery::Type::IsDerivedFromIndex(pair.typeIndex, conflict))
                return pair.component;
    }
    return nullptr;
}

bool IsComponentSubclassOfMonoClass(Orrery::Component* component, ScriptingClassPtr klass)
{
    using namespace gameobject_utility_detail;
    if (component == nullptr || klass == nullptr)
        return false;
    // A behaviour is judged by its script class, any other component by the managed class that
    // wraps its native type. Without a managed class the answer is false.
    ScriptingClassPtr own = IsMonoBehaviour(*component) ? s_Scripting->GetBehaviourClass(component)
                                                        : s_Scripting->GetClassForNativeType(component->GetType());
    return own != nullptr && s_Scripting->IsSubclassOf(own, klass);
}

bool CanAddScript(GameObject& gameObject, ScriptingClassPtr klass, ScriptingClassPtr* limitingBase,
                  ScriptingClassPtr* existingClass)
{
    using namespace gameobject_utility_detail;
    if (klass == nullptr)
        return true;
    // The class found here carries the limit and may be a base of klass. If SlidingDoor and
    // SwingDoor derive from a Door limited to one, adding SlidingDoor next to a SwingDoor is
    // refused with Door as the base and SwingDoor as the existing class.
    ScriptingClassPtr base = s_Scripting->GetParentTypeDisallowingMultipleInclusion(klass);
    if (base == nullptr)
        return true;
    for (const GameObject::ComponentPair& pair : gameObject.GetComponentContainer())
    {
        if (pair.component == nullptr || !IsMonoBehaviour(*pair.component))
            continue;
        ScriptingClassPtr existing = s_Scripting->GetBehaviourClass(pair.component);
        if (existing != nullptr && s_Scripting->IsSubclassOf(existing, base))
        {
            // The outputs are optional and written only on refusal; when the script may be added,
            // they keep the caller's values.
            if (limitingBase != nullptr)
                *limitingBase = base;
            if (existingClass != nullptr)
                *existingClass = existing;
            return false;
        }
    }
    return true;
}

bool ValidateScriptComponent(MonoScript* script, core::string* message)
{
    using namespace gameobject_utility_detail;
    if (script == nullptr)
    {
        SetMessage(message, "Can't add script behaviour because the script couldn't be found.");
        return false;
    }
    IGameObjectUtilityScripting& scripting = *s_Scripting;
    const int scriptType = scripting.GetScriptType(script);
    const char* name = SafeName(scripting.GetScriptName(script));
    if (scriptType == 0)
        return true;
    // The order of the tests decides which reason is given. The file name mismatch comes before
    // the editor test, and the editor test before the other codes, so an interface in an editor
    // script is reported as an editor script. Codes without a branch share the last message.
    if (scriptType == -3)
        SetMessage(message, Format("Can't add script behaviour %s. The scripts file name does not match the name of "
                                   "the class defined in the script!",
                                   name));
    else if (scripting.IsEditorScript(script))
        SetMessage(message, Format("Can't add script behaviour %s because it is an editor script. To attach a script "
                                   "it needs to be outside the 'Editor' folder.",
                                   name));
    else if (scriptType == -5)
        SetMessage(message, Format("Can't add script behaviour %s. The script can't be an interface!", name));
    else if (scriptType == -4)
        SetMessage(message, Format("Can't add script behaviour %s. The script class can't be abstract!", name));
    else if (scriptType == -1)
        SetMessage(message, Format("Script %s has not finished compilation yet. Please wait until compilation of the "
                                   "script has finished and try again.",
                                   name));
    else if (scriptType == -6)
        SetMessage(message, Format("Can't add script behaviour %s. Generic MonoBehaviours are not supported!", name));
    else
        SetMessage(message,
                   Format("Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", name));
    return false;
}

bool CheckForAbstractClass(GameObject& gameObject, const Orrery::Type* type, core::string* message)
{
    using namespace gameobject_utility_detail;
    // A null type passes, so callers that need a valid type have to check for it themselves.
    if (type == nullptr || !type->IsAbstract())
        return true;
    dynamic_array<const Orrery::Type*> derived(kMemTempAlloc);
    // Offers the concrete types that could meet the requirement, joined as in "'BoxCollider' or
    // 'SphereCollider'".
    type->FindAllDerivedClasses(derived, Orrery::kOnlyNonAbstract);
    core::string list(kMemTempAlloc);
    for (size_t i = 0; i < derived.size(); ++i)
    {
        if (i != 0)
            list.append(" or ");
        list.append(Format("'%s'", derived[i]->GetName()));
    }
    SetMessage(message, Format("Adding component failed. Add required component of type %s to the game object '%s' "
                               "first.",
                               list.c_str(), gameObject.GetName()));
    return false;
}

// Creating game objects -------------------------------------------------------

namespace gameobject_utility_detail
{
// Shared by both creation functions. The caller starts and ends the argument list; here it is only
// passed on. The flags are ignored unless setHideFlags is true.
GameObject* CreateGameObjectImpl(const char* name, bool activate, bool setHideFlags, Object::HideFlags hideFlags,
                                 const char* componentName, va_list names)
{
    GameObject* gameObject = Object::Produce<GameObject>();
    if (gameObject == nullptr)
    {
        ErrorString(Format("Failed to create the game object '%s'.", SafeName(name)).c_str());
        return nullptr;
    }
    const int id = gameObject->GetInstanceID();
    // Flags are set before the game object is reset, named and awakened, so those steps already
    // run with them in place.
    if (setHideFlags)
        gameObject->SetHideFlags(hideFlags);
    gameObject->Reset();
    gameObject->SetName(SafeName(name));
    gameObject->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Activation precedes the components, so with activate set they are added to a game object
    // that is already active. Awakening or activating may destroy it, which the next test catches.
    if (activate)
        gameObject->Activate();
    if (!IsAlive(gameObject, id))
        return nullptr;
    // A component that cannot be added is logged and does not undo the creation; only the loss of
    // the game object itself gives null.
    AddComponentsFromVAList(*gameObject, componentName, names);
    return IsAlive(gameObject, id) ? gameObject : nullptr;
}
} // namespace gameobject_utility_detail

// The names must end with a null const char*, and a null componentName means no components.
// CreateGameObject("Lamp", "Light", nullptr) creates an active game object and adds one component.
GameObject* CreateGameObject(const char* name, const char* componentName, ...)
{
    va_list names;
    va_start(names, componentName);
    GameObject* gameObject = gameobject_utility_detail::CreateGameObjectImpl(name, true, false, Object::kHideFlagsNone,
                                                                             componentName, names);
    va_end(names);
    return gameObject;
}

GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, Object::HideFlags hideFlags,
                                          const char* componentName, ...)
{
    va_list names;
    va_start(names, componentName);
    GameObject* gameObject =
        gameobject_utility_detail::CreateGameObjectImpl(name, activate, true, hideFlags, componentName, names);
    va_end(names);
    return gameObject;
}

void AddComponentsFromVAList(GameObject& gameObject, const char* componentName, va_list names)
{
    using namespace gameobject_utility_detail;
    if (componentName == nullptr)
        return;
    const int id = gameObject.GetInstanceID();
    core::string message(kMemTempAlloc);
    va_list rest;
    // Reads from a copy, so the caller's list is not advanced and the caller still ends its own.
    va_copy(rest, names);
    // The first name is a separate parameter and the others come from the list. The loop stops at
    // the null name and reads nothing after it, so a list without that terminator would be read
    // past its end.
    for (const char* name = componentName; name != nullptr; name = va_arg(rest, const char*))
    {
        // A failed name is logged and the remaining ones are still tried. The ID is used for the
        // log because the game object may be gone by then.
        if (AddComponent(gameObject, name, &message) == nullptr)
            ErrorStringObject(message.c_str(), id);
        if (!IsAlive(&gameObject, id))
            break;
    }
    va_end(rest);
}

// Gives a game object's own transform, or that of the game object a component sits on. Null, an
// unattached component and objects of other kinds give null.
Transform* GetTransformFromComponentOrGameObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->Is<GameObject>())
        return static_cast<GameObject*>(object)->QueryTransform();
    if (object->Is<Orrery::Component>())
    {
        GameObject* gameObject = static_cast<Orrery::Component*>(object)->GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    }
    return nullptr;
}

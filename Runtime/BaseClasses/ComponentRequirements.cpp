/*
 * Answers three questions about a native component class: what it needs beside it, what it
 * conflicts with and whether it may occur more than once. The static rows name classes by string;
 * the first query resolves those names to type records and expands requirement and conflict rows
 * over the derived classes, so later queries are plain lookups. One Containers object and one flag
 * hold the whole state: StaticInitialize makes the object empty, InitComponentRequirements fills
 * it and raises the flag, and StaticDestroy lowers the flag. Nothing here takes a lock.
 */
#include "Runtime/BaseClasses/ComponentRequirements.h"

#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <utility>

namespace component_requirements_detail
{
using ComponentRequirements::ConflictDeclaration;
using ComponentRequirements::RequiredPair;
using ComponentRequirements::TypeSet;

typedef vector_map<const Orrery::Type*, TypeSet, std::less<const Orrery::Type*>,
                   stl_allocator<std::pair<const Orrery::Type*, TypeSet>, kMemResource>>
    TypeSetMap;

// Both maps hold a finished set for a class, inherited entries included, so a lookup does not
// climb the base classes.
struct Containers
{
    TypeSetMap required;
    TypeSetMap conflicts;
    TypeSet multipleInclusion;
};

Containers* s_Containers = nullptr;
// Kept apart from s_Containers because that object exists, still empty, from start-up on. A fill
// that ran before the classes were registered would drop their rows, and this flag would then keep
// the next query from trying again.
bool s_Initialized = false;

// The engine modules' declarations, grouped by the required class.
const RequiredPair kRequiredPairs[] = {
    {"BillboardRenderer", "Transform"},
    {"Camera", "Transform"},
    {"SkinnedMeshRenderer", "Transform"},
    {"Renderer", "Transform"},
    {"TrailRenderer", "Transform"},
    {"LineRenderer", "Transform"},
    {"GUIElement", "Transform"},
    {"GUITexture", "Transform"},
    {"Light", "Transform"},
    {"SpriteRenderer", "Transform"},
    {"SortingGroup", "Transform"},
    {"MeshFilter", "Transform"},
    {"Halo", "Transform"},
    {"MeshRenderer", "Transform"},
    {"ParticleSystem", "Transform"},
    {"ParticleSystemRenderer", "Transform"},
    {"Rigidbody", "Transform"},
    {"Collider", "Transform"},
    {"BoxCollider", "Transform"},
    {"SphereCollider", "Transform"},
    {"MeshCollider", "Transform"},
    {"CapsuleCollider", "Transform"},
    {"CharacterController", "Transform"},
    {"WheelCollider", "Transform"},
    {"Cloth", "Transform"},
    {"GUIText", "Transform"},
    {"TextMesh", "Transform"},
    {"TerrainCollider", "Transform"},
    {"AudioListener", "Transform"},
    {"AudioSource", "Transform"},
    {"AudioReverbZone", "Transform"},
    {"Grid", "Transform"},
    {"GridLayout", "Transform"},
    {"EllipsoidParticleEmitter", "Transform"},
    {"ParticleAnimator", "Transform"},
    {"ParticleRenderer", "Transform"},
    {"WorldParticleCollider", "Transform"},
    {"Rigidbody2D", "Transform"},
    {"Collider2D", "Transform"},
    {"EdgeCollider2D", "Transform"},
    {"CompositeCollider2D", "Transform"},
    {"PolygonCollider2D", "Transform"},
    {"CircleCollider2D", "Transform"},
    {"CapsuleCollider2D", "Transform"},
    {"BoxCollider2D", "Transform"},
    {"Joint2D", "Transform"},
    {"AnchoredJoint2D", "Transform"},
    {"SpringJoint2D", "Transform"},
    {"DistanceJoint2D", "Transform"},
    {"FrictionJoint2D", "Transform"},
    {"HingeJoint2D", "Transform"},
    {"RelativeJoint2D", "Transform"},
    {"SliderJoint2D", "Transform"},
    {"TargetJoint2D", "Transform"},
    {"FixedJoint2D", "Transform"},
    {"WheelJoint2D", "Transform"},
    {"SpriteMask", "Transform"},
    {"Tilemap", "Transform"},
    {"TilemapRenderer", "Transform"},
    {"TilemapCollider2D", "Transform"},
    {"VideoPlayer", "Transform"},
    {"FlareLayer", "Camera"},
    {"GUILayer", "Camera"},
    {"Joint", "Rigidbody"},
    {"HingeJoint", "Rigidbody"},
    {"SpringJoint", "Rigidbody"},
    {"FixedJoint", "Rigidbody"},
    {"CharacterJoint", "Rigidbody"},
    {"ConfigurableJoint", "Rigidbody"},
    {"ConstantForce", "Rigidbody"},
    {"CompositeCollider2D", "Rigidbody2D"},
    {"Joint2D", "Rigidbody2D"},
    {"AnchoredJoint2D", "Rigidbody2D"},
    {"SpringJoint2D", "Rigidbody2D"},
    {"DistanceJoint2D", "Rigidbody2D"},
    {"FrictionJoint2D", "Rigidbody2D"},
    {"HingeJoint2D", "Rigidbody2D"},
    {"RelativeJoint2D", "Rigidbody2D"},
    {"SliderJoint2D", "Rigidbody2D"},
    {"TargetJoint2D", "Rigidbody2D"},
    {"FixedJoint2D", "Rigidbody2D"},
    {"WheelJoint2D", "Rigidbody2D"},
    {"ConstantForce2D", "Rigidbody2D"},
    {"Cloth", "SkinnedMeshRenderer"},
    {"TextMesh", "MeshRenderer"},
    {"Canvas", "RectTransform"},
    {"AudioLowPassFilter", "AudioBehaviour"},
    {"AudioHighPassFilter", "AudioBehaviour"},
    {"AudioDistortionFilter", "AudioBehaviour"},
    {"AudioEchoFilter", "AudioBehaviour"},
    {"AudioChorusFilter", "AudioBehaviour"},
    {"AudioReverbFilter", "AudioBehaviour"},
    {"TilemapRenderer", "Tilemap"},
    {"TilemapCollider2D", "Tilemap"},
};

// One-directional, applied in order; each row also reaches the classes derived from its class.
const ConflictDeclaration kConflicts[] = {
    {"MeshFilter", {"TextMesh"}},
    {"TextMesh", {"MeshFilter"}},
    {"MeshFilter", {"SpriteRenderer"}},
    {"MeshRenderer", {"SpriteRenderer"}},
    {"SpriteRenderer", {"MeshFilter", "MeshRenderer"}},
    {"Rigidbody", {"Rigidbody2D", "Collider2D", "Joint2D"}},
    {"Collider", {"Rigidbody2D", "Collider2D", "Joint2D"}},
    {"Joint", {"Rigidbody2D", "Collider2D", "Joint2D"}},
    {"ConstantForce", {"Rigidbody2D", "Collider2D", "Joint2D"}},
    {"Rigidbody2D", {"Rigidbody", "Collider", "Joint", "ConstantForce"}},
    {"Collider2D", {"Rigidbody", "Collider", "Joint", "ConstantForce"}},
    {"Joint2D", {"Rigidbody", "Collider", "Joint", "ConstantForce"}},
    {"PhysicsUpdateBehaviour2D", {"Rigidbody", "Collider", "Joint"}},
    // An effector conflicts with every effector, itself included.
    {"Effector2D", {"Rigidbody", "Collider", "Effector2D"}},
    {"MeshFilter", {"TilemapRenderer"}},
    {"MeshRenderer", {"TilemapRenderer"}},
    {"SpriteRenderer", {"TilemapRenderer"}},
    {"TilemapRenderer", {"MeshFilter", "MeshRenderer", "SpriteRenderer"}},
};

// Exact classes only: derived classes do not inherit the permission.
const char* const kMultipleInclusion[] = {
    "SpringJoint2D",  "DistanceJoint2D",   "FixedJoint2D",  "FrictionJoint2D", "HingeJoint2D",      "RelativeJoint2D",
    "TargetJoint2D",  "SliderJoint2D",     "WheelJoint2D",  "ConstantForce2D", "HingeJoint",        "FixedJoint",
    "CharacterJoint", "ConfigurableJoint", "SpringJoint",   "AudioSource",     "VideoPlayer",       "OffMeshLink",
    "Skybox",         "MonoBehaviour",     "NetworkView",   "BoxCollider",     "SphereCollider",    "CapsuleCollider",
    "MeshCollider",   "CircleCollider2D",  "BoxCollider2D", "EdgeCollider2D",  "PolygonCollider2D", "CapsuleCollider2D",
};

const ComponentRequirements::SourceTables kEngineTables = {
    kRequiredPairs,     sizeof(kRequiredPairs) / sizeof(kRequiredPairs[0]),
    kConflicts,         sizeof(kConflicts) / sizeof(kConflicts[0]),
    kMultipleInclusion, sizeof(kMultipleInclusion) / sizeof(kMultipleInclusion[0]),
};

// One shared empty set, so that a lookup without a match can return a reference that outlives the
// call.
const TypeSet& EmptySet()
{
    static const TypeSet s_Empty;
    return s_Empty;
}

// Null for a class this build does not register.
const Orrery::Type* RegisteredType(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // A type record may exist while its runtime index is still undefined; such a class is treated
    // like an unknown name.
    const Orrery::Type* type = Orrery::Type::FindTypeByName(name);
    if (type == nullptr || type->GetRuntimeTypeIndex() == Orrery::Type::kUndefinedRuntimeTypeIndex)
        return nullptr;
    return type;
}

// Finds the set for the type, or inserts an empty one first. The callers use the reference at
// once, before the next insertion into the map, which may move the entries.
TypeSet& SetFor(TypeSetMap& map, const Orrery::Type* type)
{
    TypeSetMap::iterator it = map.find(type);
    if (it == map.end())
        it = map.insert_one(std::make_pair(type, TypeSet())).first;
    return it->second;
}

// Adds the type to the set of the class and of every class derived from it.
void InsertForClassAndDerived(TypeSetMap& map, const Orrery::Type* component, const Orrery::Type* entry)
{
    dynamic_array<const Orrery::Type*> derived(kMemTempAlloc);
    component->FindAllDerivedClasses(derived, Orrery::kAllTypes);
    // FindAllDerivedClasses includes the class itself; inserting again is harmless.
    SetFor(map, component).insert_one(entry);
    // The key side alone is expanded. The row of Collider2D against Rigidbody gives BoxCollider2D
    // a Rigidbody entry, but adds nothing for classes derived from Rigidbody; a caller that wants
    // those has to test derivation. HingeJoint2D, with a row of its own beside Joint2D's, meets
    // Rigidbody2D twice and the set keeps it once.
    for (const Orrery::Type* type : derived)
        SetFor(map, type).insert_one(entry);
}

Containers& GetContainers()
{
    // A query before start-up or after shut-down must not find no containers.
    if (s_Containers == nullptr)
        ComponentRequirements::StaticInitialize();
    return *s_Containers;
}

// Entry point of the three queries. The reference is taken before the fill and stays good, because
// InitComponentRequirements clears and refills the same object.
Containers& GetFilledContainers()
{
    Containers& containers = GetContainers();
    if (!s_Initialized)
        ComponentRequirements::InitComponentRequirements(kEngineTables);
    return containers;
}

// Start-up makes just the empty containers; the rows wait for the first query, since their class
// names must resolve to registered types by then.
RegisterRuntimeInitializeAndCleanup s_ComponentRequirementsRegistration(&ComponentRequirements::StaticInitialize,
                                                                        &ComponentRequirements::StaticDestroy,
                                                                        kRuntimeInitializeOrderDefault);
} // namespace component_requirements_detail

namespace ComponentRequirements
{
const SourceTables& GetEngineModuleSpec()
{
    return component_requirements_detail::kEngineTables;
}

void StaticInitialize(void*)
{
    using namespace component_requirements_detail;
    if (s_Containers == nullptr)
        s_Containers = ORRERY_NEW(Containers, kMemResource)();
}

void StaticDestroy(void*)
{
    using namespace component_requirements_detail;
    if (s_Containers != nullptr)
        ORRERY_DELETE(s_Containers, kMemResource);
    s_Initialized = false;
}

bool IsInitialized()
{
    return component_requirements_detail::s_Initialized;
}

void InitComponentRequirements(const SourceTables& tables)
{
    using namespace component_requirements_detail;
    Containers& containers = GetContainers();
    // Raised for a direct call too, so that the next query does not overwrite a caller's own
    // tables with the engine's. The clearing below makes a repeated call replace the earlier
    // declarations instead of adding to them.
    s_Initialized = true;
    containers.required.clear();
    containers.conflicts.clear();
    containers.multipleInclusion.clear();

    for (size_t i = 0; i < tables.requiredCount; ++i)
    {
        const Orrery::Type* component = RegisteredType(tables.required[i].component);
        const Orrery::Type* required = RegisteredType(tables.required[i].required);
        // Requirements are not followed further: FlareLayer gets Camera from its row, while
        // Camera's need for Transform stays in Camera's own set, where a caller has to look for
        // it.
        if (component != nullptr && required != nullptr)
            InsertForClassAndDerived(containers.required, component, required);
    }

    for (size_t i = 0; i < tables.conflictCount; ++i)
    {
        const ConflictDeclaration& declaration = tables.conflicts[i];
        const Orrery::Type* component = RegisteredType(declaration.component);
        // An unknown component drops the whole row, but an unknown name among its conflicts is
        // just passed over: without Collider2D, the Rigidbody row still stores Rigidbody2D and
        // Joint2D.
        if (component == nullptr)
            continue;
        for (const char* name : declaration.conflicting)
        {
            // A row with four names, such as Rigidbody2D's, fills the array and has no terminator;
            // there the loop ends with the array itself.
            if (name == nullptr)
                break;
            if (const Orrery::Type* conflicting = RegisteredType(name))
                InsertForClassAndDerived(containers.conflicts, component, conflicting);
        }
    }

    // A class absent from this build has no type record to insert, and is never asked about.
    for (size_t i = 0; i < tables.multipleInclusionCount; ++i)
        if (const Orrery::Type* type = Orrery::Type::FindTypeByName(tables.multipleInclusion[i]))
            containers.multipleInclusion.insert_one(type);
}
} // namespace ComponentRequirements

// The reference points into the table or to the shared empty set. It lasts until the tables are
// filled again or destroyed, so iterate it at once and do not store it.
const ComponentRequirements::TypeSet& FindRequiredComponentsForComponent(const Orrery::Type* type)
{
    using namespace component_requirements_detail;
    const TypeSetMap& map = GetFilledContainers().required;
    TypeSetMap::const_iterator it = map.find(type);
    return it != map.end() ? it->second : EmptySet();
}

// Rows count in the direction they are written: PhysicsUpdateBehaviour2D lists Rigidbody, but the
// Rigidbody row does not list PhysicsUpdateBehaviour2D. To test a pair, look up both classes.
const ComponentRequirements::TypeSet& FindConflictingComponents(const Orrery::Type* type)
{
    using namespace component_requirements_detail;
    const TypeSetMap& map = GetFilledContainers().conflicts;
    TypeSetMap::const_iterator it = map.find(type);
    return it != map.end() ? it->second : EmptySet();
}

// False is also the answer for a class that the table does not mention, so a new component class
// is limited to one until its own name is listed.
bool DoesComponentAllowMultipleInclusion(const Orrery::Type* type)
{
    using namespace component_requirements_detail;
    const TypeSet& set = GetFilledContainers().multipleInclusion;
    return set.find(type) != set.end();
}

#pragma once
// Which components a native component class needs on its game object, which
// ones it cannot stand beside, and whether a game object may hold several of it.
//
//   const ComponentRequirements::TypeSet& needs = FindRequiredComponentsForComponent(TypeOf<Camera>());
//   for (const Orrery::Type* required : needs) ...          // Transform
//   FindConflictingComponents(meshFilterType);               // TextMesh, ...
//   if (DoesComponentAllowMultipleInclusion(boxColliderType)) ...
//
// The tables are filled from the engine's declarations on the first query after
// start-up, for the classes registered in this build, and a class inherits the
// requirements and conflicts of its bases. Main thread only.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/VectorMap.h"

#include <cstddef>
#include <functional>

namespace Orrery
{
class Type;
}

namespace ComponentRequirements
{
// Sorted by type address; callers only iterate.
typedef vector_set<const Orrery::Type*, std::less<const Orrery::Type*>,
                   stl_allocator<const Orrery::Type*, kMemResource>>
    TypeSet;

// Declarations by class name; a name that is not registered in this build is skipped.
struct RequiredPair
{
    const char* component;
    const char* required;
};
struct ConflictDeclaration
{
    const char* component;
    const char* conflicting[4]; // null-terminated when shorter
};
struct SourceTables
{
    const RequiredPair* required;
    size_t requiredCount;
    const ConflictDeclaration* conflicts;
    size_t conflictCount;
    const char* const* multipleInclusion;
    size_t multipleInclusionCount;
};

// The engine's declarations.
const SourceTables& GetEngineModuleSpec();

// Registered at start-up: the empty containers, and their release.
void StaticInitialize(void* userData = nullptr);
void StaticDestroy(void* userData = nullptr);

// Fills the tables from the declarations (done by the first query); tests give
// their own declarations, and StaticDestroy with StaticInitialize returns to the engine's.
void InitComponentRequirements(const SourceTables& tables);
bool IsInitialized();
} // namespace ComponentRequirements

// The set for the type; an empty set for a type without entries.
const ComponentRequirements::TypeSet& FindRequiredComponentsForComponent(const Orrery::Type* type);
const ComponentRequirements::TypeSet& FindConflictingComponents(const Orrery::Type* type);
// Exactly the type, not its bases.
bool DoesComponentAllowMultipleInclusion(const Orrery::Type* type);

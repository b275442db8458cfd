/*
 * Checks which components a class requires, which it conflicts with and whether it may be added
 * more than once. The tables are static and filled on demand: after StaticInitialize the first
 * query loads the engine's declarations, while InitComponentRequirements loads a given set in
 * their place. The fixture therefore resets them after each test. Expected and actual sets are
 * compared by class name.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ComponentRequirements.h"
#include "Runtime/BaseClasses/Type.h"

#include <set>
#include <string>

namespace component_requirements_tests
{
const Orrery::Type* T(const char* name)
{
    // EXPECT is used because the ASSERT macros work only in functions that return void. A missing
    // class is reported by name, and the null pointer still goes back to the caller.
    const Orrery::Type* type = Orrery::Type::FindTypeByName(name);
    EXPECT_NE(nullptr, type) << name;
    return type;
}

// Copying into a sorted set of strings makes the comparison independent of the order in which the
// types are stored.
std::set<std::string> Names(const ComponentRequirements::TypeSet& set)
{
    std::set<std::string> names;
    for (const Orrery::Type* type : set)
        names.insert(type->GetName());
    return names;
}

class ComponentRequirementsTest : public testing::Test
{
protected:
    // Back to the engine's declarations, filled again on the next query.
    void TearDown() override
    {
        // Drops whatever a test has loaded; without this its declarations would still answer the
        // queries of the next test.
        ComponentRequirements::StaticDestroy();
        ComponentRequirements::StaticInitialize();
    }
};

TEST_F(ComponentRequirementsTest, EngineDeclarationsForRegisteredClasses)
{
    struct Case
    {
        const char* component;
        std::set<std::string> required;
        std::set<std::string> conflicts;
    };
    // The sets are complete, so an extra entry fails as well as a missing one. Requirements are
    // not followed further: FlareLayer lists Camera but not the Transform that Camera needs. The
    // conflict of TextMesh and MeshFilter is seen from both sides.
    const Case cases[] = {
        {"Camera", {"Transform"}, {}},
        {"FlareLayer", {"Camera"}, {}},
        {"TextMesh", {"Transform", "MeshRenderer"}, {"MeshFilter"}},
        {"MeshFilter", {"Transform"}, {"TextMesh"}},
        {"Canvas", {"RectTransform"}, {}},
        // Its joints and 2D conflicts are not in this build: no trace of them.
        {"Rigidbody", {"Transform"}, {}},
        {"MeshRenderer", {"Transform"}, {}},
        {"Transform", {}, {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.required, Names(FindRequiredComponentsForComponent(T(c.component)))) << c.component;
        EXPECT_EQ(c.conflicts, Names(FindConflictingComponents(T(c.component)))) << c.component;
    }
}

TEST_F(ComponentRequirementsTest, MultipleInclusionIsByExactClass)
{
    for (const char* name : {"BoxCollider", "MeshCollider", "AudioSource", "MonoBehaviour", "Skybox"})
        EXPECT_TRUE(DoesComponentAllowMultipleInclusion(T(name))) << name;
    // Collider is refused although BoxCollider and MeshCollider are allowed: permission for a
    // derived class says nothing about its base.
    for (const char* name : {"Collider", "Camera", "Rigidbody", "Transform"})
        EXPECT_FALSE(DoesComponentAllowMultipleInclusion(T(name))) << name;
}

TEST_F(ComponentRequirementsTest, TypeWithoutEntriesGivesTheSameEmptySet)
{
    // The query returns a reference, so even a type without entries needs a set that lives on
    // after the call. Equal addresses show that it is shared and not made anew.
    const ComponentRequirements::TypeSet& first = FindRequiredComponentsForComponent(T("Skybox"));
    const ComponentRequirements::TypeSet& again = FindRequiredComponentsForComponent(T("Skybox"));
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(&first, &again);
    EXPECT_TRUE(FindConflictingComponents(T("Skybox")).empty());
}

TEST_F(ComponentRequirementsTest, DerivedClassesInheritAndAbsentClassesLeaveNoTrace)
{
    // An unknown name on either side of a pair makes the whole pair disappear.
    const ComponentRequirements::RequiredPair required[] = {
        {"Renderer", "Camera"}, {"NoSuchComponent", "Light"}, {"Light", "NoSuchComponent"}};
    // In a conflict list only the unknown name is dropped, so Light still conflicts with Camera.
    const ComponentRequirements::ConflictDeclaration conflicts[] = {
        {"Collider", {"Collider"}}, {"Light", {"NoSuchComponent", "Camera"}}, {"NoSuchComponent", {"Light"}}};
    const char* const multiple[] = {"Collider", "NoSuchComponent"};
    // The numbers are the lengths of the three arrays and have to be kept in step with them.
    ComponentRequirements::InitComponentRequirements({required, 3, conflicts, 3, multiple, 2});

    // No pair of their own: the base class's requirement reaches them.
    for (const char* name : {"Renderer", "MeshRenderer", "SkinnedMeshRenderer", "ParticleSystemRenderer"})
        EXPECT_EQ(std::set<std::string>{"Camera"}, Names(FindRequiredComponentsForComponent(T(name)))) << name;
    // Its one usable pair named an unknown class. The engine's own requirement of Transform is
    // absent too, since the given declarations replace those of the engine.
    EXPECT_TRUE(FindRequiredComponentsForComponent(T("Light")).empty());
    // A class may conflict with itself, and so with every class derived from it.
    EXPECT_EQ(std::set<std::string>{"Collider"}, Names(FindConflictingComponents(T("BoxCollider"))));
    EXPECT_EQ(std::set<std::string>{"Camera"}, Names(FindConflictingComponents(T("Light"))));
    EXPECT_TRUE(DoesComponentAllowMultipleInclusion(T("Collider")));
    // Unlike requirements and conflicts, this permission does not pass from Collider to its
    // derived classes.
    EXPECT_FALSE(DoesComponentAllowMultipleInclusion(T("BoxCollider")));
}

TEST_F(ComponentRequirementsTest, ShutDownAndStartUpFillTheTablesAgain)
{
    // Chosen to differ from the engine's declaration, where Light requires Transform, so the
    // answer tells which set is loaded.
    const ComponentRequirements::RequiredPair required[] = {{"Light", "Camera"}};
    // A table may be left out by passing a null pointer with a count of 0.
    ComponentRequirements::InitComponentRequirements({required, 1, nullptr, 0, nullptr, 0});
    EXPECT_EQ(std::set<std::string>{"Camera"}, Names(FindRequiredComponentsForComponent(T("Light"))));

    ComponentRequirements::StaticDestroy();
    EXPECT_FALSE(ComponentRequirements::IsInitialized());
    ComponentRequirements::StaticInitialize();
    // Starting up does not fill the tables yet; the query that follows does, and only then is the
    // state reported as initialized.
    EXPECT_FALSE(ComponentRequirements::IsInitialized());
    // The engine's declarations, not the ones before the shut-down.
    EXPECT_EQ(std::set<std::string>{"Transform"}, Names(FindRequiredComponentsForComponent(T("Light"))));
    EXPECT_TRUE(ComponentRequirements::IsInitialized());
    EXPECT_EQ(std::set<std::string>{"Transform"}, Names(FindRequiredComponentsForComponent(T("Camera"))));
}
} // namespace component_requirements_tests

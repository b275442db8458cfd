/*
 * Maps the names and types of the engine's built-in resources to instance ids, and loads, unloads
 * or destroys the objects behind them. The runtime's initialize and clean-up hooks create and
 * delete the single manager, but its table stays empty until InitializeResources runs. That step
 * resolves the type and instance id of each row in kRows and sorts the result, because lookups are
 * binary searches. GetResource goes from name and type to an instance id, then to an object
 * already in memory or one read from the resource file.
 */
#include "Runtime/Misc/BuiltinResourceManager.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cstring>

const char BuiltinResourceManager::kResourcePath[] = "Library/orrery default resources";

namespace builtin_resource_detail
{
// Null before StaticInitialize and after StaticDestroy, so callers of GetBuiltinResourceManager
// have to allow for null, as UnloadOrreryLogo does.
BuiltinResourceManager* s_Manager = nullptr;

// Each row holds the file id in the resource file, the lookup name and the type name. The rows
// need no particular order, as the registered copies are sorted. A name may repeat with different
// types: "Arial.ttf" stands for a Material, a Font and a Texture2D. Names are compared byte for
// byte, so case, spaces and folder prefix must be the same in the row and in the caller's request.
const BuiltinResourceRow kRows[] = {
    {17, "Internal-ErrorShader.shader", "Shader"},
    {68, "Internal-Clear.shader", "Shader"},
    {69, "Internal-Colored.shader", "Shader"},
    {10001, "Soft.psd", "Texture2D"},
    {10100, "Arial.ttf", "Material"},
    {10101, "Font.shader", "Shader"},
    {10102, "Arial.ttf", "Font"},
    {10103, "Arial.ttf", "Texture2D"},
    {10202, "Cube.fbx", "Mesh"},
    {10206, "New-Cylinder.fbx", "Mesh"},
    {10207, "New-Sphere.fbx", "Mesh"},
    {10208, "New-Capsule.fbx", "Mesh"},
    {10209, "New-Plane.fbx", "Mesh"},
    {10210, "Quad.fbx", "Mesh"},
    {10211, "icosphere.fbx", "Mesh"},
    {10212, "icosahedron.fbx", "Mesh"},
    {10213, "pyramid.fbx", "Mesh"},
    {10200, "Sphere.fbx", "Mesh"},
    {10203, "Cylinder.fbx", "Mesh"},
    {10204, "Plane.fbx", "Mesh"},
    {10205, "Capsule.fbx", "Mesh"},
    {10401, "EscToExit_back.png", "Texture2D"},
    {10402, "EscToExit_text.png", "Texture2D"},
    {10411, "WarningSign.psd", "Texture2D"},
    {10403, "OrrerySplash-cube.png", "Texture2D"},
    {10404, "OrrerySplash-cube.png", "Sprite"},
    {11000, "GameSkin/GameSkin.guiskin", "MonoBehaviour"},
    {11001, "GameSkin/box.png", "Texture2D"},
    {11002, "GameSkin/button active.png", "Texture2D"},
    {11003, "GameSkin/button hover.png", "Texture2D"},
    {11004, "GameSkin/button on hover.png", "Texture2D"},
    {11005, "GameSkin/button on.png", "Texture2D"},
    {11006, "GameSkin/button.png", "Texture2D"},
    {11007, "GameSkin/horizontal scrollbar thumb.png", "Texture2D"},
    {11008, "GameSkin/horizontal scrollbar.png", "Texture2D"},
    {11009, "GameSkin/horizontalslider.png", "Texture2D"},
    {11010, "GameSkin/slider thumb active.png", "Texture2D"},
    {11011, "GameSkin/slider thumb.png", "Texture2D"},
    {11012, "GameSkin/slidert humb hover.png", "Texture2D"},
    {11013, "GameSkin/toggle active.png", "Texture2D"},
    {11014, "GameSkin/toggle hover.png", "Texture2D"},
    {11015, "GameSkin/toggle on hover.png", "Texture2D"},
    {11016, "GameSkin/toggle on.png", "Texture2D"},
    {11017, "GameSkin/toggle on active.png", "Texture2D"},
    {11018, "GameSkin/toggle.png", "Texture2D"},
    {11019, "GameSkin/vertical scrollbar thumb.png", "Texture2D"},
    {11020, "GameSkin/vertical scrollbar.png", "Texture2D"},
    {11021, "GameSkin/verticalslider.png", "Texture2D"},
    {11022, "GameSkin/window on.png", "Texture2D"},
    {11023, "GameSkin/window.png", "Texture2D"},
    {11024, "GameSkin/textfield.png", "Texture2D"},
    {11025, "GameSkin/textfield on.png", "Texture2D"},
    {11026, "GameSkin/textfield hover.png", "Texture2D"},
    {11981, "VisualContainerAsset", "MonoScript"},
    {11982, "IMGUIContainerAsset", "MonoScript"},
    {11983, "ButtonAsset", "MonoScript"},
    {11984, "ImageAsset", "MonoScript"},
    {11985, "LabelAsset", "MonoScript"},
    {11986, "PanelAsset", "MonoScript"},
    {11987, "RepeatButtonAsset", "MonoScript"},
    {11988, "ScrollerAsset", "MonoScript"},
    {11989, "ScrollerButtonAsset", "MonoScript"},
    {11990, "ScrollViewAsset", "MonoScript"},
    {11991, "SliderAsset", "MonoScript"},
    {11992, "TextFieldAsset", "MonoScript"},
    {11993, "ToggleAsset", "MonoScript"},
    {11994, "TemplateAsset", "MonoScript"},
    {11996, "VisualTreeAsset", "MonoScript"},
    {11997, "StyleSheet", "MonoScript"},
    {11998, "DeveloperConsole", "MonoScript"},
    {12001, "GUISkin", "MonoScript"},
    {15000, "VR/OrrerySplash-HolographicTrackingLoss.png", "Texture2D"},
    {13312, "Tile", "MonoScript"},
    {13313, "TileBase", "MonoScript"},
    {17000, "internalskinning.compute", "ComputeShader"},
};

// Names by strcmp; equal names: no type first, then the lower persistent id.
bool ResourceLess(const BuiltinResourceManager::Resource& a, const BuiltinResourceManager::Resource& b)
{
    const int order = std::strcmp(a.name, b.name);
    if (order != 0)
        return order < 0;
    // Also keeps null away from the dereference below. Two entries of equal name without a type
    // compare as equal, which a strict ordering requires.
    if (a.type == nullptr || b.type == nullptr)
        return a.type == nullptr && b.type != nullptr;
    return a.type->GetPersistentTypeID() < b.type->GetPersistentTypeID();
}

void InitializeBuiltinResources(void*)
{
    BuiltinResourceManager::StaticInitialize(nullptr);
}
void CleanupBuiltinResources(void*)
{
    BuiltinResourceManager::StaticDestroy(nullptr);
}
// Constructing this static object registers both functions, so no other code in this file has to
// call them.
RegisterRuntimeInitializeAndCleanup s_Registration(InitializeBuiltinResources, CleanupBuiltinResources,
                                                   kRuntimeInitializeOrderDefault);
} // namespace builtin_resource_detail

const BuiltinResourceRow* GetBuiltinResourceRows(size_t& count)
{
    count = sizeof(builtin_resource_detail::kRows) / sizeof(builtin_resource_detail::kRows[0]);
    return builtin_resource_detail::kRows;
}

BuiltinResourceManager::BuiltinResourceManager() : m_Resources(kMemResource), m_Ready(false) {}

void BuiltinResourceManager::StaticInitialize(void*)
{
    // A repeated call keeps the existing manager and its registered resources.
    if (builtin_resource_detail::s_Manager == nullptr)
        builtin_resource_detail::s_Manager = ORRERY_NEW(BuiltinResourceManager, kMemResource)();
}

void BuiltinResourceManager::StaticDestroy(void*)
{
    ORRERY_DELETE(builtin_resource_detail::s_Manager, kMemResource);
    // Resetting the pointer lets a later StaticInitialize create a new manager.
    builtin_resource_detail::s_Manager = nullptr;
}

BuiltinResourceManager* GetBuiltinResourceManager()
{
    return builtin_resource_detail::s_Manager;
}

void BuiltinResourceManager::InitializeResources()
{
    // Must be set before the loop, because RegisterResourceInternal uses the path to obtain each
    // instance id.
    m_ResourcePath = kResourcePath;
    m_Ready = true;
    // A start-up without the clean-up in between must not register twice.
    m_Resources.clear();
    size_t count = 0;
    const BuiltinResourceRow* rows = GetBuiltinResourceRows(count);
    for (size_t i = 0; i < count; ++i)
    {
        // A type without its class in the program still has its record.
        const Orrery::Type* type = Orrery::Type::FindTypeByName(rows[i].typeName);
        RegisterResourceInternal(rows[i].fileID, rows[i].name, type);
    }
    // Sorted once after all rows are in; until then GetResourceInstanceID cannot search the array
    // reliably.
    SortResources();
}

void BuiltinResourceManager::SortResources()
{
    // The sort is stable, so entries that compare as equal keep their registration order and a
    // lookup finds the one registered first.
    std::stable_sort(m_Resources.begin(), m_Resources.end(), builtin_resource_detail::ResourceLess);
}

int BuiltinResourceManager::RegisterResourceInternal(int64_t fileID, const char* name, const Orrery::Type* type)
{
    IGlobalManagerFiles* files = GetGlobalManagerFiles();
    // Without the global manager files the entry is still recorded, with instance id 0, which
    // GetResource and UnloadResource treat as nothing to load or unload.
    const int instanceID = files != nullptr ? files->GetInstanceIDFromPathAndFileID(m_ResourcePath, fileID) : 0;
    // Stores the name pointer, not a copy of the text, so the text must outlive the entry. The
    // string literals in kRows do. The array is out of order after this until SortResources runs.
    m_Resources.push_back(Resource{name, type, fileID, instanceID});
    return instanceID;
}

int BuiltinResourceManager::GetResourceInstanceID(const Orrery::Type* type, const core::string& name) const
{
    // The comparison looks at name and type only, so the two ids can be 0. The key borrows the
    // characters of name for the length of the search.
    const Resource key{name.c_str(), type, 0, 0};
    const Resource* found =
        std::lower_bound(m_Resources.begin(), m_Resources.end(), key, builtin_resource_detail::ResourceLess);
    // lower_bound gives the first entry not less than the key; if the key is less than that entry,
    // there is no match. The type has to be the registered one: asking for a base class of it
    // finds nothing.
    if (found == m_Resources.end() || builtin_resource_detail::ResourceLess(key, *found))
        return 0;
    return found->instanceID;
}

Object* BuiltinResourceManager::GetResource(const Orrery::Type* type, const core::string& name)
{
    // Before InitializeResources a request fails without a message. "Soft.psd" is let through to
    // the lookup, so a failure there is reported.
    if (!m_Ready && name != "Soft.psd")
        return nullptr;
    const int instanceID = GetResourceInstanceID(type, name);
    Object* object = nullptr;
    if (instanceID != 0)
    {
        // An object already in memory is reused; the file is read only when there is none.
        object = Object::IDToPointer(instanceID);
        if (object == nullptr)
            object = ReadObjectFromPersistentManager(instanceID);
    }
    // A null type never passes this test, so a request without a type ends in the error below even
    // if an object was found.
    if (object != nullptr && type != nullptr && object->IsDerivedFrom(type))
        return object;
    ErrorString(("The resource " + name + " could not be loaded from the resource file!").c_str());
    return nullptr;
}

void BuiltinResourceManager::UnloadResource(const Orrery::Type* type, const core::string& name)
{
    const int instanceID = GetResourceInstanceID(type, name);
    // Looks only in memory, so a resource that was never loaded is not read just to be unloaded.
    // The table entry remains, and a later GetResource can load the object again.
    if (Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr)
        UnloadObject(object);
}

void BuiltinResourceManager::DestroyAllResources()
{
    for (const Resource& resource : m_Resources)
        if (Object* object = Object::IDToPointer(resource.instanceID))
            DestroySingleObject(object);
    // With the entries gone, names no longer resolve until InitializeResources registers them
    // again. m_Ready is left as it is, so requests in the meantime reach the lookup and report an
    // error.
    m_Resources.clear();
}

void UnloadOrreryLogo()
{
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    if (builtins == nullptr)
        return;
    // Sprite and texture share one name, so the type decides which entry is meant: file id 10404
    // for the sprite, 10403 for the texture. Each needs its own call.
    builtins->UnloadResource(Orrery::Type::FindTypeByName("Sprite"), "OrrerySplash-cube.png");
    builtins->UnloadResource(Orrery::Type::FindTypeByName("Texture2D"), "OrrerySplash-cube.png");
}

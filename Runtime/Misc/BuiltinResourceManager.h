#pragma once
// The engine's own assets (fallback shaders, primitive meshes, the default font,
// the GUI skin, the splash logo, ...) in the built-in resource file, known by
// (type, name) and read from the file the first time each is asked for:
//
//   BuiltinResourceManager* builtins = GetBuiltinResourceManager();   // null outside the runtime
//   builtins->InitializeResources();                                  // at graphics start-up
//   Object* font = builtins->GetResource(TypeOf<Font>(), "Arial.ttf");   // null and logged if missing
//   builtins->UnloadResource(spriteType, "OrrerySplash-cube.png");     // loads again on the next request
//   builtins->DestroyAllResources();                                  // at graphics clean-up
//
// The file is "Library/orrery default resources", which the player maps into its
// data folder. Main thread only.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

class Object;
namespace Orrery
{
class Type;
}

class BuiltinResourceManager
{
public:
    struct Resource
    {
        const char* name; // not owned: a literal
        const Orrery::Type* type;
        int64_t fileID;
        int32_t instanceID;
    };

    static const char kResourcePath[];

    BuiltinResourceManager();

    // Fills and sorts the table and sets the ready flag.
    void InitializeResources();
    // Appends an entry for (fileID, name, type) of the file; returns its instance id.
    int RegisterResourceInternal(int64_t fileID, const char* name, const Orrery::Type* type);
    // Exactly that name and type; 0 when there is none.
    int GetResourceInstanceID(const Orrery::Type* type, const core::string& name) const;
    // The loaded object, else the one read from the file; null (and logged) when
    // missing or of another type.
    Object* GetResource(const Orrery::Type* type, const core::string& name);
    // Deletes a loaded entry's object; it stays known to the file.
    void UnloadResource(const Orrery::Type* type, const core::string& name);
    // Destroys every loaded built-in object in table order and empties the table.
    void DestroyAllResources();
    // Sorts the table (after registrations outside InitializeResources).
    void SortResources();

    bool IsReady() const { return m_Ready; }
    const core::string& GetResourcePath() const { return m_ResourcePath; }
    const dynamic_array<Resource>& GetResources() const { return m_Resources; }

    static void StaticInitialize(void*);
    static void StaticDestroy(void*);

private:
    dynamic_array<Resource> m_Resources;
    core::string m_ResourcePath;
    bool m_Ready;
};

BuiltinResourceManager* GetBuiltinResourceManager();

// The table's (file id, name, type name) rows in registration order, for the
// content tools that write the file.
struct BuiltinResourceRow
{
    int64_t fileID;
    const char* name;
    const char* typeName;
};
const BuiltinResourceRow* GetBuiltinResourceRows(size_t& count);

// The splash screen's logo: its sprite, then its texture.
void UnloadOrreryLogo();

#pragma once
// The global manager that names every shader in the build (context slot 4), and
// the lookups by which shaders find other shaders by name:
//
//   Shader* s = FindTintworkShader("Legacy Shaders/Diffuse", owner->m_Dependencies, owner->m_ShaderIsBaked);
//   const char* current = GetNonLegacyShaderName("Diffuse");   // "Legacy Shaders/Diffuse"
//   if (ScriptMapper* mapper = GetScriptMapper()) mapper->FindShader("Unlit/Color");
//
// Main thread only (lookups may load shaders through the persistent manager).
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"

#include <map>
#include <vector>

class Shader;

// Shaders by name: stored shader -> name, and the name -> shaders map derived from it.
struct NameToObjectMap
{
    static const char* GetTypeString() { return "NameToObjectMap"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // The last resolvable shader of the name, except that a fully hidden one
    // (hide flags 61) does not replace one found before it.
    Shader* Find(const core::string& name) const;
    void Rebuild();

    std::map<PPtr<Shader>, core::string> m_ObjectToName;
    std::multimap<core::string, PPtr<Shader>> m_NameToObject;
};

class ScriptMapper : public GlobalGameManager
{
    DECLARE_RUNTIME_CLASS(ScriptMapper, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    ScriptMapper(MemLabelId label, ObjectCreationMode mode);
    ~ScriptMapper() override;

    // By name, then by the current name of a legacy name.
    Shader* FindShader(const core::string& name) const;
    NameToObjectMap& GetShaders() { return m_Shaders; }

    bool m_PreloadShaders = false;

private:
    NameToObjectMap m_Shaders;
};

// Null while the global managers hold none.
ScriptMapper* GetScriptMapper();
// The current name of a legacy built-in shader name, else null.
const char* GetNonLegacyShaderName(const core::string& name);
// A baked shader searches its own dependency list; otherwise the build's map
// (then, for a name it lacks, the loaded shaders by name) is asked and the find
// is added to the list. Found shaders still to be built are built.
Shader* FindTintworkShader(const core::string& name, std::vector<PPtr<Shader>>& dependencies, bool baked);

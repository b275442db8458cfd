#pragma once
// The asset that names a script class (assembly, namespace, class) and holds
// that class's script cache once awakened:
//
//   MonoScript* script = CreateMonoScriptFromScriptingType(klass);   // run-time script
//   script->GetScriptCache()->methods[MonoScriptCache::kUpdate];
//   script->GetScriptFullClassName();                                // "Game.Spinner"
//
// Loaded from files and awakened on the loading thread or the main thread;
// RebuildFromAwake resolves the class through the script manager.
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Utilities/Hash128.h"

class MonoScriptCache;

// A block of text or bytes from a serialized file ("m_Script").
class TextAsset : public NamedObject
{
    DECLARE_RUNTIME_CLASS(TextAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    TextAsset(MemLabelId label, ObjectCreationMode mode);
    ~TextAsset() override;

    void SetText(const core::string& text) { m_Script = text; }
    const core::string& GetText() const { return m_Script; }

protected:
    core::string m_Script;

private:
    void ThreadedCleanup() {}
};

class MonoScript : public TextAsset
{
    DECLARE_RUNTIME_CLASS(MonoScript, TextAsset)
    DECLARE_OBJECT_SERIALIZE()
public:
    MonoScript(MemLabelId label, ObjectCreationMode mode);
    ~MonoScript() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;

    void RebuildFromAwake();
    void Rebuild(ScriptingClassPtr klass);
    void Renew(ScriptingClassPtr klass);
    void Release();

    ScriptingClassPtr GetClass() const;
    int GetScriptType() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    const core::string& GetScriptClassName() const { return m_ClassName; }
    const core::string& GetNameSpace() const { return m_Namespace; }
    const core::string& GetAssemblyName() const { return m_AssemblyName; }
    core::string GetScriptFullClassName() const;
    int GetExecutionOrder() const { return m_ExecutionOrder; }
    bool IsEditorScript() const { return m_IsEditorScript; }

    void InitializeAndRegisterScript(const core::string& text, const core::string& className,
                                     const core::string& nameSpace, const core::string& assemblyName,
                                     bool isEditorScript);
    void InitializeAndRegisterScript(ScriptingClassPtr klass);
    // For the content tools: the names without registering.
    void Init(const core::string& className, const core::string& nameSpace, const core::string& assemblyName,
              int executionOrder);

private:
    // "Orrery Engine Special", "Orrery Editor Special" or a game's name.
    void ConvertAssemblyIdentifier(const core::string& identifier);

    int32_t m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache;
    core::string m_ClassName;
    core::string m_Namespace;
    core::string m_AssemblyName;
    bool m_IsEditorScript;
};

// "Outer/Inner" for nested classes.
core::string GetNestedClassName(ScriptingClassPtr klass);
MonoScript* CreateMonoScriptFromScriptingType(ScriptingClassPtr klass);

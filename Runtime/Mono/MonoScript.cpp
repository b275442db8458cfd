/*
 * Reads a script asset's assembly, namespace and class names from serialized data and turns them
 * into a reference on a shared MonoScriptCache. Awakening resolves the names to a class, gives
 * back the reference held so far and takes one on the cache found or built for that class. The
 * asset holds that single reference until cleanup or destruction releases it. Run-time scripts
 * join the same path: their names are taken from a class, they are registered with the script
 * manager if there is one, and awakening then fetches the cache.
 */
#include "Runtime/Mono/MonoScript.h"

#include "Runtime/Misc/BuildSettings.h" // Hash128 transfer
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"

TextAsset::TextAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Script(kMemString) {}

TextAsset::~TextAsset() = default;

template <class TransferFunction> void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script");
}

MonoScript::MonoScript(MemLabelId label, ObjectCreationMode mode)
    : TextAsset(label, mode), m_ExecutionOrder(0), m_PropertiesHash(), m_ScriptCache(nullptr), m_ClassName(kMemString),
      m_Namespace(kMemString), m_AssemblyName(kMemString), m_IsEditorScript(false)
{
}

MonoScript::~MonoScript()
{
    Release();
}

template <class TransferFunction> void MonoScript::Transfer(TransferFunction& transfer)
{
    // The text of the base is not stored for scripts: only the name, then the script's fields.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder");
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash");
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Transfer(m_Namespace, "m_Namespace");
    transfer.Transfer(m_AssemblyName, "m_AssemblyName");
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript");
    // Files of type version 1 name the assembly by an identifier instead.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        core::string identifier(kMemString);
        transfer.Transfer(identifier, "m_AssemblyIdentifier");
        // An empty identifier leaves the names read above as they are. Otherwise the conversion
        // overwrites them, so it has to come after their transfer.
        if (!identifier.empty())
            ConvertAssemblyIdentifier(identifier);
    }
}

void MonoScript::ConvertAssemblyIdentifier(const core::string& identifier)
{
    // The two special identifiers also set the namespace. A game's name sets only the assembly:
    // "CSharp" becomes "Assembly - CSharp.dll" and m_Namespace keeps what was read.
    if (identifier == "Orrery Engine Special")
    {
        m_AssemblyName = "OrreryEngine.dll";
        m_Namespace = "OrreryEngine";
    }
    else if (identifier == "Orrery Editor Special")
    {
        m_AssemblyName = "OrreryEditor.dll";
        m_Namespace = "OrreryEditor";
    }
    else
        m_AssemblyName = "Assembly - " + identifier + ".dll";
}

void MonoScript::MainThreadCleanup()
{
    Release();
    Super::MainThreadCleanup();
}

void MonoScript::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Bit 2: already rebuilt on the loading thread.
    if ((mode & 2) == 0 || m_ScriptCache == nullptr)
        RebuildFromAwake();
}

void MonoScript::AwakeFromLoadThreaded()
{
    RebuildFromAwake();
}

void MonoScript::RebuildFromAwake()
{
    // A null class is accepted here: its cache gets the kind kNoClass (-7), so the asset still
    // ends up with a cache.
    Rebuild(scripting_class_from_fullname(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str()));
}

void MonoScript::Rebuild(ScriptingClassPtr klass)
{
    // Renew overwrites the pointer without releasing it, so the old reference must go first or it
    // would leak.
    Release();
    Renew(klass);
}

void MonoScript::Renew(ScriptingClassPtr klass)
{
    // The cache comes back without a reference for the caller, hence the Retain. A fresh cache
    // goes from 1, the scripting manager's, to 2.
    m_ScriptCache = FindOrCreateMonoScriptCache(klass, m_IsEditorScript, this, m_ExecutionOrder);
    m_ScriptCache->Retain();
}

void MonoScript::Release()
{
    if (m_ScriptCache)
        m_ScriptCache->Release();
    // Clearing the pointer makes a second call harmless: the destructor releases again after
    // MainThreadCleanup already did.
    m_ScriptCache = nullptr;
}

ScriptingClassPtr MonoScript::GetClass() const
{
    return m_ScriptCache ? m_ScriptCache->klass : nullptr;
}

int MonoScript::GetScriptType() const
{
    // -1 (kNotInitialized) means no cache is held yet; a cache built without a class answers -7
    // instead.
    return m_ScriptCache ? m_ScriptCache->scriptType : -1;
}

core::string MonoScript::GetScriptFullClassName() const
{
    return m_Namespace.empty() ? m_ClassName : m_Namespace + "." + m_ClassName;
}

void MonoScript::Init(const core::string& className, const core::string& nameSpace, const core::string& assemblyName,
                      int executionOrder)
{
    // Stores the values only. A cache already held stays in use, with its old class, until the
    // next Rebuild.
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_ExecutionOrder = executionOrder;
}

void MonoScript::InitializeAndRegisterScript(const core::string& text, const core::string& className,
                                             const core::string& nameSpace, const core::string& assemblyName,
                                             bool isEditorScript)
{
    SetText(text);
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_IsEditorScript = isEditorScript;
    m_PropertiesHash = Hash128();
    // Registered last, once the names are in place. m_ExecutionOrder is left alone; while it is 0,
    // a newly built cache takes the order from the class's attribute.
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        manager->GetScriptManager().RegisterRuntimeScript(*this);
}

void MonoScript::InitializeAndRegisterScript(ScriptingClassPtr klass)
{
    InitializeAndRegisterScript(core::string(), GetNestedClassName(klass), scripting_class_get_namespace(klass),
                                scripting_class_get_assemblyname(klass), false);
}

core::string GetNestedClassName(ScriptingClassPtr klass)
{
    core::string name = scripting_class_get_name(klass);
    // Walks outwards and prepends each enclosing class, so C inside B inside A grows from "C" to
    // "B/C" to "A/B/C".
    for (ScriptingClassPtr outer = scripting_class_get_declaring_type(klass); outer;
         outer = scripting_class_get_declaring_type(outer))
        name = core::string(scripting_class_get_name(outer)) + "/" + name;
    return name;
}

MonoScript* CreateMonoScriptFromScriptingType(ScriptingClassPtr klass)
{
    MonoScript* script = Object::Produce<MonoScript>();
    if (!script)
        return nullptr;
    script->Reset();
    script->InitializeAndRegisterScript(klass);
    // Has to follow the registration call: awakening looks the class up by the stored names, not
    // through klass.
    script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return script;
}

IMPLEMENT_REGISTER_CLASS(TextAsset)
IMPLEMENT_OBJECT_SERIALIZE(TextAsset)
IMPLEMENT_REGISTER_CLASS(MonoScript)
IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

#include "Runtime/Mono/Serialization/MonoBehaviourScriptData.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Serialization/ScriptFieldRuntime.h"
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Format.h"

#include <map>
#include <memory>

using namespace script_fields;

namespace
{
// The script asset of the behaviour when it is already in memory; nothing is loaded.
MonoScript* LoadedScriptOf(const MonoBehaviour& behaviour)
{
    const int id = behaviour.GetScript().GetInstanceID();
    if (id == 0)
        return nullptr;
    LockObjectCreation();
    MonoScript* script = dynamic_pptr_cast<MonoScript*>(Object::IDToPointer(id));
    UnlockObjectCreation();
    return script;
}

// A just-read record binds its script so the fields that follow reach the instance.
// On the loading thread (attached to the runtime) only a script asset whose
// class cache exists already binds: the shared cache is found, never made there.
void BindForReading(MonoBehaviour& behaviour)
{
    if (behaviour.GetScriptCache() || !AreScriptFieldTablesRegistered())
        return;
    MonoScript* script = LoadedScriptOf(behaviour);
    if (script == nullptr || (!CurrentThreadIsMainThread() && script->GetClass() == nullptr))
        return;
    behaviour.BindScriptFromReference();
}

template <class TransferFunction> void TransferInstance(MonoBehaviour& behaviour, TransferFunction& transfer)
{
    if (!behaviour.IsInstanceAlive())
        return;
    TransferScriptingObject(transfer, behaviour.GetInstance(), behaviour.GetClass(), behaviour.GetScriptCache());
}

// Former field names of a script class, from FormerlySerializedAs on its fields
// and those of the classes nested in it, each under the name of the class whose
// node holds the field. Built once per class.
class FormerNameTables
{
public:
    const AllowNameConversions* For(ScriptingClassPtr klass)
    {
        Mutex::AutoLock lock(m_Mutex);
        auto found = m_Tables.find(klass);
        if (found != m_Tables.end())
            return found->second.get();
        std::unique_ptr<AllowNameConversions> table;
        ScriptingClassPtr attribute =
            OptionalType(kEngineCoreModuleName, "OrreryEngine.Serialization", "FormerlySerializedAsAttribute");
        if (attribute)
        {
            std::map<ScriptingClassPtr, bool> visited;
            Collect(klass, scripting_class_get_name(klass), attribute, table, visited, 0);
        }
        const AllowNameConversions* result = table.get();
        m_Tables.emplace(klass, std::move(table));
        return result;
    }

private:
    static void Collect(ScriptingClassPtr klass, const char* nodeType, ScriptingClassPtr attribute,
                        std::unique_ptr<AllowNameConversions>& table, std::map<ScriptingClassPtr, bool>& visited,
                        int depth)
    {
        // Classes nest at most as deep as the queues do.
        if (!klass || depth > 8)
            return;
        for (ScriptingClassPtr c = klass; c && c != GetScriptFieldClasses().object; c = scripting_class_get_parent(c))
        {
            const corvid::Class* k = RtClass(c);
            for (uint32_t i = 0; i < k->fieldCount; ++i)
            {
                const corvid::Field& field = k->fields[i];
                for (uint32_t a = 0; a < field.attributeCount; ++a)
                    if (EngClass(field.attributes[a].klass) == attribute && field.attributes[a].textValue)
                    {
                        if (!table)
                            table.reset(new AllowNameConversions(true));
                        table->Add(nodeType, field.attributes[a].textValue, field.name);
                    }
                const corvid::Type* type = field.type ? field.type() : nullptr;
                ScriptingClassPtr fieldClass = type ? EngClass(type->klass) : nullptr;
                ScriptingClassPtr nested = CollectionElementClass(fieldClass);
                if (!nested)
                    nested = fieldClass;
                if (nested && CanTransferTypeAsNestedObject(nested) && !visited[nested])
                {
                    visited[nested] = true;
                    Collect(nested, scripting_class_get_name(nested), attribute, table, visited, depth + 1);
                }
            }
        }
    }

    Mutex m_Mutex;
    std::map<ScriptingClassPtr, std::unique_ptr<AllowNameConversions>> m_Tables;
};

FormerNameTables& GetFormerNameTables()
{
    static FormerNameTables s_Tables;
    return s_Tables;
}
} // namespace

void TransferScriptData(MonoBehaviour& behaviour, StreamedBinaryRead& transfer)
{
    BindForReading(behaviour);
    // A record that ends with its engine data was written without an instance (no
    // runtime at build time, or no script then): the instance keeps its initial values.
    CachedReader& reader = transfer.GetCachedReader();
    if (reader.GetPosition() >= reader.GetRangeEnd())
        return;
    TransferInstance(behaviour, transfer);
}

void TransferScriptData(MonoBehaviour& behaviour, StreamedBinaryWrite& transfer)
{
    TransferInstance(behaviour, transfer);
}

void TransferScriptData(MonoBehaviour& behaviour, SafeBinaryRead& transfer)
{
    BindForReading(behaviour);
    if (!behaviour.IsInstanceAlive())
        return;
    // Former names are looked up under the enclosing type: the class for its own fields.
    ScriptingClassPtr klass = behaviour.GetClass();
    transfer.OverrideRootTypeName(scripting_class_get_name(klass));
    const AllowNameConversions* previous = transfer.GetAllowNameConversions();
    transfer.SetAllowNameConversions(GetFormerNameTables().For(klass));
    TransferInstance(behaviour, transfer);
    transfer.SetAllowNameConversions(previous);
}

void TransferScriptData(MonoBehaviour& behaviour, GenerateTypeTreeTransfer& transfer)
{
    TransferInstance(behaviour, transfer);
}

void TransferScriptData(MonoBehaviour& behaviour, RemapPPtrTransfer& transfer)
{
    TransferInstance(behaviour, transfer);
}

core::string DescribeScriptOfBehaviourForError(Object& object)
{
    MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour*>(&object);
    MonoScript* script = behaviour ? LoadedScriptOf(*behaviour) : nullptr;
    if (script == nullptr)
        return core::string("script unknown or not yet loaded");
    return Format("probably %s?", script->GetScriptFullClassName().c_str());
}

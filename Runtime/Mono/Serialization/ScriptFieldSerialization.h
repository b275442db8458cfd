#pragma once
// Serializes the fields of a script instance for each transfer kind, through
// the class's cached command queue (SerializationCommands.h):
//
//   AddCommonTransferFunctionsToScriptingTraitsCache();   // when the script assemblies are ready
//   TransferScriptingObject(transfer, instance, klass, scriptCache);   // after the engine fields
//
// A kind whose queue is not cached (the byte-swapped reader) builds one for the
// call. Any kind of the engine's transfer list without script fields (the
// recording kind) transfers nothing. Runs on the thread that transfers the
// object; the only shared state is the class cache.
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

class MonoScriptCache;

void AddCommonTransferFunctionsToScriptingTraitsCache();
bool AreScriptFieldTablesRegistered();

void TransferScriptingObject(StreamedBinaryRead& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache);
void TransferScriptingObject(StreamedBinaryWrite& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache);
void TransferScriptingObject(SafeBinaryRead& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache);
void TransferScriptingObject(GenerateTypeTreeTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache);
void TransferScriptingObject(RemapPPtrTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache);
template <class TransferFunction>
void TransferScriptingObject(TransferFunction&, ScriptingObjectPtr, ScriptingClassPtr, MonoScriptCache*)
{
}

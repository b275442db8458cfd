#pragma once
// Script objects in JSON: the JSON read and write kinds' rows of the script-field
// command tables, the builder that adds their queues ({9, 0} and {8, 0}) to every
// script class's serialization cache, and a native entry that runs a queue on
// one object.
//
//   CreateJSONTransferFunctionScriptingTraits();    // once the script-field tables exist
//   core::string text = WriteScriptObjectToJSON(instance);            // {"a":1,"b":0.5,...}
//   ReadScriptObjectFromJSON(text.c_str(), instance);                 // fields named in the text
//
// Scripts have no entry of their own into these queues. Main thread (the tables
// are built at scripting start-up; a run uses only its reader or writer).
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

#include <cstdint>

struct CachedSerializationData;
class MonoScriptCache;

// Stores the JSON read traits (kind 9), then the JSON write traits (kind 8).
void CreateJSONTransferFunctionScriptingTraits();
// Caches the class's JSON read queue, then its JSON write queue.
void WriteQueueForJSONTransferFunctionsIntoCache(ScriptingClassPtr klass, CachedSerializationData& cache,
                                                 bool& depthWarningIssued);

// Reads the text into the object's serialized fields (instruction flags as for
// JSONRead); false when the text is unparsable or no table exists. A cache, when
// given, supplies the class's cached queue.
bool ReadScriptObjectFromJSON(const char* text, ScriptingObjectPtr object, uint32_t instructionFlags = 0,
                              MonoScriptCache* cache = nullptr);
// The object's serialized fields as a JSON object ("{}" for a null object).
core::string WriteScriptObjectToJSON(ScriptingObjectPtr object, uint32_t instructionFlags = 0, bool pretty = false,
                                     MonoScriptCache* cache = nullptr);

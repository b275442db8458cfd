#pragma once
// The script part of a behaviour record, after its engine data: called from
// MonoBehaviour::Transfer for every transfer kind.
//
//   TransferScriptData(*this, transfer);    // binds a just-read script, then the instance's fields
//
// Reading binds the script "m_Script" names (when its asset is loaded) so the
// fields land in the new instance; the tolerant reader reads them under the
// script class's name with the class's former field names. Without an instance
// only the engine data travels. Kinds other than the five script-field kinds
// transfer nothing here.
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Core/Containers/String.h"

class MonoBehaviour;
class Object;

void TransferScriptData(MonoBehaviour& behaviour, StreamedBinaryRead& transfer);
void TransferScriptData(MonoBehaviour& behaviour, StreamedBinaryWrite& transfer);
void TransferScriptData(MonoBehaviour& behaviour, SafeBinaryRead& transfer);
void TransferScriptData(MonoBehaviour& behaviour, GenerateTypeTreeTransfer& transfer);
void TransferScriptData(MonoBehaviour& behaviour, RemapPPtrTransfer& transfer);
template <class TransferFunction> void TransferScriptData(MonoBehaviour&, TransferFunction&) {}

// "probably <full class name>?" when the behaviour's script asset is loaded, else
// "script unknown or not yet loaded": for the layout-mismatch message of loading.
core::string DescribeScriptOfBehaviourForError(Object& object);

#pragma once
// The argument kinds a remote call may carry into a script method.
//
//   if (IsValidRPCParameterArrayType(parameterType)) ...   // bool, byte, int, float, the network value types
//
// Main thread only.
#include "Platform/RakNet/BitStream.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

// Whether an array parameter's elements can be filled from bytes.
bool IsValidRPCParameterArrayType(ScriptingTypePtr arrayType);
// One compressed string as a script string; false, with a null result, when it cannot be decoded.
bool UnpackString(RakNet::BitStream& stream, void*& result);

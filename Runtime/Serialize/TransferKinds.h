#pragma once
// The complete transfer kinds, for the .cpp files that define Transfer bodies
// and IMPLEMENT_OBJECT_SERIALIZE (headers need only ObjectTransfer.h):
//
//   #include "Runtime/Serialize/TransferKinds.h"
//   template <class TransferFunction> void Foo::Transfer(TransferFunction& transfer) { ... }
//   IMPLEMENT_OBJECT_SERIALIZE(Foo)
//
// One include per line of TransferKinds.def.
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/SerializeTraits.h"

#include "Runtime/BaseClasses/RecordingTransfer.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"

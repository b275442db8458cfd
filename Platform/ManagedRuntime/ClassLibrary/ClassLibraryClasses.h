#pragma once
// Registers the class library's text, number, date, random, collection, stream
// and thread classes (FormatException, ArithmeticException, OverflowException,
// Random, Guid, Stack, WeakReference, IO.Stream, IO.TextWriter, Console,
// SynchronizationContext, SendOrPostCallback, ManualResetEvent) in
// "mscorlib.dll"; corvid_init calls it after the core classes.
//
//   if (!corvid::RegisterClassLibraryClasses(corlibImage)) return failure;
#include "corvid/CorvidTypes.h"

namespace corvid
{
bool RegisterClassLibraryClasses(Image* corlib);
} // namespace corvid

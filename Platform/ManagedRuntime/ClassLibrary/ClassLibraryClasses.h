#pragma once
// Registers the class library's text, number, date and random classes
// (FormatException, ArithmeticException, OverflowException, Random, Guid) in
// "mscorlib.dll"; corvid_init calls it after the core classes.
//
//   if (!corvid::RegisterClassLibraryClasses(corlibImage)) return failure;
#include "corvid/CorvidTypes.h"

namespace corvid
{
bool RegisterClassLibraryClasses(Image* corlib);
} // namespace corvid

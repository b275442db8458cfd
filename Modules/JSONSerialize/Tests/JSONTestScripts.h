#pragma once
// Script classes for the JSON script-field tests, in "JSONScripts.dll":
//
//   RegisterJSONTestScriptAssembly();   // before the runtime starts
#include "corvid/ClassBuilder.h"
#include "corvid/ClassLibrary.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/corvid.h"

#include <cstdint>

namespace JSONScripts
{
// Fields named a to e: an int, a float, a bool, a string and an int array.
class Simple : public corvid::Object
{
public:
    int32_t a = 0;
    float b = 0.0f;
    bool c = false;
    corvid::String* d = nullptr;
    corvid::ArrayOf<int32_t>* e = nullptr;
};

// Numbers whose text form is exact: a 64-bit id, two floats and a double.
class Wide : public corvid::Object
{
public:
    uint64_t big = 0;
    float f = 0.0f;
    float g = 0.0f;
    double h = 0.0;
};
} // namespace JSONScripts

bool RegisterJSONTestScriptAssembly();

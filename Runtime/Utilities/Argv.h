#pragma once
// The process's command line, stored once at start-up and queried by switch name.
//
//   SetupArgv(argc, argv);                       // main(), before anything reads it
//   if (HasARGV("batchmode")) ...               // matches "-batchmode", any case
//   core::string log = GetFirstValueForARGV("logFile");
//   dynamic_array<core::string> all = GetValuesForARGV("define");
//
// Switches are compared ASCII case-insensitively with a leading '-'. The stored
// vector is not copied: it must outlive every query (main's argv does).
#include "Runtime/Core/Containers/String.h"

#include "Runtime/Core/Containers/DynamicArray.h"

void SetupArgv(int argc, const char* const* argv);
int GetArgc();
const char* const* GetArgv();

bool HasARGV(const char* name);
dynamic_array<core::string> GetValuesForARGV(const char* name);
core::string GetFirstValueForARGV(const char* name);

// The argument at index when it is a value (see IsArgvValue), else null; out of
// range gives null.
const char* GetValueFromCommandLine(int index, int argc, const char* const* argv);
// A value is non-empty and either does not begin with '-' or is '-' followed by
// a digit or nothing ("-5" and "-" are values, "-x" is not).
bool IsArgvValue(const char* argument);

bool IsBatchmode();
void SetIsBatchmode(bool value);
bool IsHumanControllingUs();

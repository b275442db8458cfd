#pragma once
// Tables of the managed classes and methods native code calls, looked up by name
// once and read as slots afterwards:
//
//   ScriptingInvocation invocation(GetCoreScriptingClasses().setupCoroutine_InvokeMoveNext);
//   if (scripting_class_is_subclass_of(klass, GetCoreScriptingClasses().monoBehaviour)) ...
//   GetCommonScriptingClasses().iEnumerator;                 // corlib classes
//
// The core table is built on first use and rebuilt by MonoManager once the
// assemblies are loaded (FillCommonScriptingClasses); built and rebuilt on the
// main thread, read from any thread afterwards.
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

extern const char* const kEngineAssemblyName;   // "OrreryEngine.dll"
extern const char* const kEngineCoreModuleName; // "OrreryEngine.CoreModule.dll"
extern const char* const kEngineNameSpace;      // "OrreryEngine"

struct CoreScriptingClasses
{
#define ORRERY_SCRIPTING_CLASS(Field, Required, Namespace, Class) ScriptingClassPtr Field;
#define ORRERY_SCRIPTING_METHOD(Field, Required, Namespace, Class, Method) ScriptingMethodPtr Field;
#include "Runtime/Scripting/Bridge/CoreScriptingClasses.def"
#undef ORRERY_SCRIPTING_CLASS
#undef ORRERY_SCRIPTING_METHOD
};

struct CommonScriptingClasses
{
    ScriptingImagePtr engineImage;
    ScriptingClassPtr enumClass;
    ScriptingClassPtr iEnumerator;
    ScriptingClassPtr systemObject;
    ScriptingClassPtr systemType;
    ScriptingClassPtr valueType;
    ScriptingClassPtr attribute;
    ScriptingClassPtr fixedBufferAttribute;
    ScriptingClassPtr intPtr;
    ScriptingClassPtr uInt16;
    ScriptingClassPtr uInt32;
    ScriptingClassPtr uInt64;
    ScriptingClassPtr int16;
    ScriptingClassPtr int32;
    ScriptingClassPtr int64;
    ScriptingClassPtr boolean;
    ScriptingClassPtr multicastDelegate;
    ScriptingClassPtr attributeUsageAttribute;
    ScriptingClassPtr hashtable;
    ScriptingClassPtr arrayList;
    ScriptingClassPtr dateTime;
    ScriptingClassPtr iDictionary;
    ScriptingClassPtr iList;
    ScriptingClassPtr sByte;
    ScriptingClassPtr byteClass;
    ScriptingClassPtr charClass;
    ScriptingClassPtr string;
    ScriptingClassPtr floatSingle;
    ScriptingClassPtr floatSingleArray;
    ScriptingClassPtr floatDouble;
    ScriptingMethodPtr iEnumerator_MoveNext;
    ScriptingMethodPtr iEnumerator_Current;
    ScriptingMethodPtr iDisposable_Dispose;
};

// Optional: null when missing. Required: the same, logging the missing name.
// A name with "/" is a nesting path, outermost class first.
ScriptingClassPtr OptionalType(const char* assembly, const char* nameSpace, const char* name);
ScriptingClassPtr RequireType(const char* assembly, const char* nameSpace, const char* name);
ScriptingMethodPtr OptionalMethod(const char* assembly, const char* nameSpace, const char* className,
                                  const char* methodName);
ScriptingMethodPtr RequireMethod(const char* assembly, const char* nameSpace, const char* className,
                                 const char* methodName);

// Module tables register their fill and clean-up functions on first use.
typedef void (*ScriptingClassesFunction)();
void SetupModuleScriptingClasses(ScriptingClassesFunction fill, ScriptingClassesFunction cleanup);

const CoreScriptingClasses& GetCoreScriptingClasses();
const CoreScriptingClasses* GetCoreScriptingClassesPtr();

void FillCommonScriptingClasses(CommonScriptingClasses& common);
void FillCommonScriptingClassesCorlibOnly(CommonScriptingClasses& common);
void ClearCommonScriptingClasses(CommonScriptingClasses& common);
// The script manager's record; an all-null record without a script manager.
const CommonScriptingClasses& GetCommonScriptingClasses();

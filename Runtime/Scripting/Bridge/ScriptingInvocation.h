#pragma once
// A managed call prepared by native code: method, receiver and up to 12 typed
// arguments. An escaping exception is logged against the engine object the call
// is made for, unless the caller asks for it:
//
//   ScriptingInvocation invocation(instance, method);
//   invocation.AddInt(3);
//   invocation.m_LogContextInstanceID = behaviour->GetInstanceID();
//   ScriptingExceptionPtr exception = nullptr;
//   ScriptingObjectPtr result = invocation.Invoke(&exception);   // null when it threw (logged)
//
// A 13th argument is refused with an error and not added; the list then no
// longer matches the method and checked invokes call nothing. Values live in
// the record, so building one allocates nothing (AddString makes a string).
// Short-lived, on the calling thread's stack; the thread must be attached.
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

#include <cstdint>

class ScriptingArguments
{
public:
    enum
    {
        kMaxArgs = 12
    };
    enum Kind : int32_t
    {
        kBoolean = 0,
        kInt = 1,
        kFloat = 2,
        kReservedValue = 3,
        kString = 4,
        kObject = 5,
        kStruct = 6,
        kArray = 7,
        kEnum = 8,
        kInt64 = 9,
        kIntPtr = 10,
        kReservedValue2 = 11,
        kOutObject = 12
    };

    ScriptingArguments();
    ScriptingArguments(const ScriptingArguments& other);
    ScriptingArguments& operator=(const ScriptingArguments& other);

    void AddBoolean(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    void AddString(const char* utf8);
    void AddScriptingString(ScriptingStringPtr text);
    void AddObject(ScriptingObjectPtr object);
    void AddStruct(void* address);
    void AddArray(ScriptingArrayPtr array);
    void AddEnum(int32_t value);
    void AddInt64(int64_t value);
    void AddIntPtr(void* pointer);
    void AddOutObject(ScriptingObjectPtr* slot);

    int GetCount() const { return m_Count; }
    int GetKind(int index) const { return m_Kinds[index]; }
    void** InArgs() { return m_Arguments; }
    // Drops arguments beyond the method's parameters; returns the parameter count.
    int AdjustArgumentsToMatchMethod(ScriptingMethodPtr method);
    bool CheckArgumentsAgainstMethod(ScriptingMethodPtr method) const;
    // Whether an add was refused for lack of room.
    bool Overflowed() const { return m_Overflowed; }

private:
    void CopyFromOther(const ScriptingArguments& other);
    // The next slot, or null (logged) when all 12 are taken.
    int NextSlot();

    uint64_t m_Values[kMaxArgs];
    void* m_Arguments[kMaxArgs];
    int32_t m_Kinds[kMaxArgs];
    int32_t m_Count;
    bool m_Overflowed;
};

class ScriptingInvocation : public ScriptingArguments
{
public:
    explicit ScriptingInvocation(ScriptingMethodPtr method = nullptr);
    ScriptingInvocation(ScriptingObjectPtr object, ScriptingMethodPtr method);
    // The first method of that name in the object's (or the class's) chain.
    ScriptingInvocation(ScriptingObjectPtr object, const char* methodName);
    ScriptingInvocation(ScriptingClassPtr klass, const char* methodName);
    ScriptingInvocation(const char* assembly, const char* nameSpace, const char* className, const char* methodName);

    // The core form: an escaping exception is stored in *exception (a local
    // slot when null), logged when m_LogException, and the result is null. A
    // null method calls nothing and returns null.
    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception = nullptr, bool convertArguments = false);
    // False / 0 when an exception escaped.
    bool InvokeBool(ScriptingExceptionPtr* exception = nullptr);
    int InvokeInt(ScriptingExceptionPtr* exception = nullptr);
    // Calls nothing and returns null unless the argument count fits the method.
    ScriptingObjectPtr InvokeChecked(ScriptingExceptionPtr* exception);
    int AdjustArgumentsToMatchMethod() { return ScriptingArguments::AdjustArgumentsToMatchMethod(m_Method); }

    ScriptingMethodPtr m_Method;
    ScriptingObjectPtr m_Object;
    void* m_ValueTarget;
    int32_t m_LogContextInstanceID;
    bool m_LogException;
};

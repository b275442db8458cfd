#pragma once
// Shared by the runtime's own sources: images, assemblies, the domain, the
// class records behind corvid::Class, and the corlib classes native code needs.
//
//   const corvid::Class* klass = corvid::runtime::Corlib().nullReferenceException;
//   corvid::Object* object = corvid::runtime::NewObject(klass);   // C++ constructor run
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvid
{
// Everything a class owns, behind the public Class it derives from.
struct ClassRecord : Class
{
    std::string ownName; // array classes make their names
    std::vector<Field> ownFields;
    std::vector<Method> ownMethods;
    std::vector<std::vector<Parameter>> ownParameters;
    std::vector<std::vector<CustomAttribute>> ownMethodAttributes;
    std::vector<std::vector<CustomAttribute>> ownFieldAttributes;
    std::vector<const Class*> ownInterfaces;
    std::vector<const Class*> ownNested;
    std::vector<CustomAttribute> ownAttributes;
    std::vector<const Class*> ownGenericArguments;
    std::vector<uint32_t> ownReferenceOffsets;
    // Storage of the enum's named values (literal static fields).
    std::vector<std::unique_ptr<int64_t>> ownLiteralValues;
    // End of the bytes described by this class and its parents; a child's
    // fields start here (they may use the parent's tail padding).
    uint32_t dataEnd = 0;
};

struct Image
{
    std::string name;
    Assembly* assembly = nullptr;
    // "namespace\x1fname" of top-level classes; guarded by the registry lock.
    std::unordered_map<std::string, const Class*> classes;
};

struct Assembly
{
    std::string name;
    Image image;
    int32_t index = -1;
};

struct Domain
{
    std::string friendlyName;
};

namespace runtime
{
// The corlib classes the runtime itself allocates, derives from or tests
// against; filled by corvid_init. Exceptions it raises are found by name.
struct CorlibClasses
{
    const Class* object;
    const Class* valueType;
    const Class* enumClass;
    const Class* string;
    const Class* array;
    const Class* type;
    const Class* exception;
    const Class* argumentNullException;
    const Class* nullReferenceException;
};
const CorlibClasses& Corlib();
Image* CorlibImage();

// Fills corlib (ClassLibrary.cpp).
bool PopulateCorlib(Image* image, CorlibClasses& classes);
// System.Threading.Monitor and its exception (Monitor.cpp).
bool RegisterMonitorClasses(Image* image);

// A zeroed object of the class with its C++ default constructor run; null
// (logged) when the heap cannot give memory.
Object* NewObject(const Class* klass);
// Raw allocation with the class stored in the header, no constructor run
// (strings, arrays, boxes).
Object* AllocateInstance(const Class* klass, size_t size);

// Clears every registration (called by corvid_shutdown and by a failed start).
void ResetMetadata();
// Internal calls (InternalCalls.cpp).
void ResetInternalCalls();

// Message of a managed exception as UTF-8 (for logs); empty when it has none.
core::string ExceptionMessage(Exception* exception);
// The first method of that name and parameter count (-1: any) in the class or
// its parents.
const Method* FindMethod(const Class* klass, const char* name, int32_t parameterCount);
} // namespace runtime
} // namespace corvid

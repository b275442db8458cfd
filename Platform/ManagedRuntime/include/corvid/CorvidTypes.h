#pragma once
// The handle types of the corvid C interface. Engine code sees these names only;
// the structures behind them are the runtime's own (corvid/Class.h and friends).
//
//   CorvidClass* klass = corvid_class_from_name(image, "OrreryEngine", "Camera");
//   CorvidObject* camera = corvid_object_new(corvid_domain_get(), klass);
#include <cstdint>

namespace corvid
{
class Object;
class String;
class Array;
class Exception;
class ReflectionType;
struct Class;
struct Method;
struct Field;
struct Type;
struct Image;
struct Assembly;
struct Domain;
} // namespace corvid

typedef corvid::Object CorvidObject;
typedef corvid::String CorvidString;
typedef corvid::Array CorvidArray;
typedef corvid::Exception CorvidException;
typedef corvid::ReflectionType CorvidReflectionType;
typedef corvid::Class CorvidClass;
typedef corvid::Method CorvidMethod;
typedef corvid::Field CorvidField;
typedef corvid::Type CorvidType;
typedef corvid::Image CorvidImage;
typedef corvid::Assembly CorvidAssembly;
typedef corvid::Domain CorvidDomain;
// A runtime thread record; the heap side defines it.
typedef struct CorvidThread CorvidThread;

typedef int32_t corvid_bool;

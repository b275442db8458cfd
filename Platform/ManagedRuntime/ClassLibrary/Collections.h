#pragma once
// The class library's untyped collections that scripts create themselves:
// System.Collections.Stack (last in, first out, any object or null) and
// System.WeakReference (a target the collector may take; null once it did).
//
//   corvid::Stack* layouts = corvid::Stack::New();
//   layouts->Push(group);
//   corvid::Object* top = layouts->Peek();       // InvalidOperationException when empty
//   layouts->Pop();
//
//   corvid::WeakReference* weak = corvid::WeakReference::New(callback);
//   if (corvid::Object* alive = weak->get_Target()) ...
//
// A stack belongs to one thread; a weak reference may be read from any
// attached thread.
#include "corvid/ClassLibrary.h"

#include <cstdint>

namespace corvid
{
class Stack : public Object
{
public:
    ArrayOf<Object*>* m_Array = nullptr;
    int32_t m_Size = 0;
    int32_t m_Version = 0;

    static Stack* New();
    void Construct();
    int32_t get_Count() { return m_Size; }
    void Push(Object* value);
    Object* Pop();
    Object* Peek();
    void Clear();
};

class WeakReference : public Object
{
public:
    uint32_t m_Handle = 0; // a weak GC handle; 0 without a target

    static WeakReference* New(Object* target);
    void Construct(Object* target);
    bool get_IsAlive() { return get_Target() != nullptr; }
    Object* get_Target();
    void set_Target(Object* target);
};

namespace collections_detail
{
bool RegisterUntypedCollections(Image* corlib);
} // namespace collections_detail
} // namespace corvid

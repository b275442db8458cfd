#pragma once
// Cloning: a working copy of an object. A game object, or any component of one, is copied
// with its whole hierarchy and every component; any other object (an asset) alone. The
// copies get new ids, their data goes through an in-memory stream, references into the
// copied set are redirected to the copies, the root copy's name gets "(Clone)", and the
// copies are awoken together.
//
//   Object* copy = CloneObject(prefab);                                  // no parent
//   Object* child = CloneObject(prefab, holder, true);                   // keeps world placement
//   Object* placed = InstantiateObject(prefab, Vector3f(0, 1, 0), Quaternionf::identity());
//
//   // Callers that awake the copies themselves:
//   TempRemapTable remap;
//   Object* copy = InstantiateObject(prefab, nullptr, position, rotation, remap);
//   ... set the copies up ...
//   AwakeAndActivateClonedObjects(&copy, remap);
//
// Main thread only. Every entry point returns null, with an error logged, when the set
// holds an object whose type cannot be produced.
#include "Runtime/Core/Containers/VectorMap.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"

class Object;
class Transform;

// (source instance id, copy instance id), sorted by source id once production is done.
typedef vector_map<int, int> TempRemapTable;

// Answers the reference remapping: a source of the table becomes its copy, any other id
// stays as it is.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const TempRemapTable& remap) : m_Remap(remap) {}
    int GenerateInstanceID(int instanceID, uint32_t metaFlags) override;

private:
    const TempRemapTable& m_Remap;
};

Object* CloneObject(Object& source);
// Under parent, as its last child; with worldPositionStays the copy keeps the source's
// world placement, otherwise its local values now relative to the parent.
Object* CloneObject(Object& source, Transform& parent, bool worldPositionStays);
// No parent, placed at a world position and rotation before the copies are awoken.
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
// The same under an optional parent, without the awake step.
Object* InstantiateObject(Object& source, Transform* parent, const Vector3f& position, const Quaternionf& rotation,
                          TempRemapTable& remap);
// The awake step: hide flags cleared, AwakeFromLoad in the awake queue's type order. A
// transform result is replaced by the transform its game object holds afterwards.
void AwakeAndActivateClonedObjects(Object** inOutObject, const TempRemapTable& remap);

// Called for every copy before the copied data is streamed into it, so that a script
// behaviour's copy has its class (and the instance the stored fields land in); installed
// by the scripting layer, null until then.
typedef void (*ClonedScriptingDataCopier)(Object& source, Object& clone);
void SetClonedScriptingDataCopier(ClonedScriptingDataCopier copier);

// Gives the destination's transform the source's world position, rotation and the nearest
// world scale; sends nothing. Nothing happens when either has no transform.
void CopyWorldSpaceTransformDataWithoutNotifications(Object& source, Object& destination);

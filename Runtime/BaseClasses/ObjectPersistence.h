#pragma once
// What the object model asks of the persistent manager, as an interface that
// the persistent manager installs when it is created:
//
//   class PersistentManager : public IObjectPersistence { ... };
//   SetObjectPersistence(&manager);                 // main thread, at start-up
//   ...
//   SetObjectPersistence(nullptr);                  // before it is destroyed
//
// Without one, nothing is persistent: ids not in memory are unavailable, reads
// give null and identifiers map to nothing.
#include <cstdint>

class Object;

// An object's place as stored inside a serialized file: local file index (0 for
// the file itself, n for its n-th external reference) and local identifier.
struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

class IObjectPersistence
{
public:
    virtual ~IObjectPersistence() {}

    virtual bool IsObjectAvailable(int instanceID) = 0;
    // Loads the object synchronously from its file; null when it has none.
    virtual Object* ReadObject(int instanceID, int awakeMode) = 0;
    // Drops the id's file mapping (mode 1: the object is being destroyed).
    virtual void MakeObjectUnpersistent(int instanceID, int mode) = 0;
    // Loading thread: creates the object without reading it.
    virtual Object* PreallocateObjectThreaded(int instanceID) = 0;
    virtual Object* GetPartiallyLoadedObject(int instanceID) = 0;
    virtual void InstanceIDToLocalSerializedObjectIdentifier(int instanceID,
                                                             LocalSerializedObjectIdentifier& identifier) = 0;
    virtual int LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier) = 0;
};

// Null when no persistent manager is installed.
IObjectPersistence* GetObjectPersistence();
void SetObjectPersistence(IObjectPersistence* persistence);

// Between an instance id and its place in a file; (0, 0) and 0 without a manager.
void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& identifier);
int LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier);

#pragma once
// The application's Documents, Library and Caches folders. On the device the system
// names them; here they lie under a data root, which is the application folder unless
// the environment variable ORRERY_DATA_ROOT or the command-line switch
// "-dataRoot <path>" names another (tests point it at a temporary folder).
//
//   OrreryInitDataRoot(argc, argv);                       // once, at start-up
//   core::string saves = systeminfo::GetPersistentDataPath();   // <root>/Documents
//
// The folders are only named here, not created.
#include "Runtime/Core/Containers/String.h"

// Reads the switch, else the environment variable, else uses the application folder.
// Later calls replace the root and forget the folders computed from the old one.
void OrreryInitDataRoot(int argc, const char* const* argv);

// <root>/Documents, <root>/Library and <root>/Library/Caches, computed on the first
// call and kept; null when there is no data root.
const char* OrreryDocumentsDir();
const char* OrreryLibraryDir();
const char* OrreryCachesDir();

namespace systeminfo
{
// The Documents folder, empty when there is none.
core::string GetPersistentDataPath();
// The Caches folder, empty when there is none.
core::string GetTemporaryCachePath();
} // namespace systeminfo

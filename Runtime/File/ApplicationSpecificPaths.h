#pragma once
// The engine's data folders: the application's "Data" folder and the persistent
// and cache folders of the platform, created on first use.
//
//   core::string level = AppendPathName(GetAppDataPath(), "level0");
//   core::string saves = GetPersistentDataPathApplicationSpecific();   // "" when unavailable
#include "Runtime/Core/Containers/String.h"

// The application folder joined with "Data".
core::string GetAppDataPath();
// The platform's Documents folder, created when missing; empty when there is none
// or it cannot be created.
core::string GetPersistentDataPathApplicationSpecific();
// The platform's Caches folder, with the same rules.
core::string GetTemporaryCachePathApplicationSpecific();
// "Shared": the folder name of the default asset cache.
core::string GetDefaultApplicationIdentifierForCache();

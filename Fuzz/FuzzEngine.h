#pragma once
// Brings the runtime up once per fuzzing process, the way the test entry point does:
//
//   extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { StartFuzzEngine(*argc, *argv); return 0; }
//
// Seed switches ("-write_<kind>_seeds=DIR") are handled before libFuzzer sees the arguments:
//
//   std::string folder;
//   if (FindSeedFolder(*argc, *argv, "-write_serialized_seeds=", folder))
//       exit(WriteMySeeds(folder) ? 0 : 1);   // each seed through WriteFuzzSeed(folder, "name", bytes, size)
//
// or, the same in one call:
//
//   StartFuzzEngineWithSeeds(*argc, *argv, "-write_mesh_seeds=", &WriteMySeeds);
#include <cstddef>
#include <string>

// Main thread id, memory manager, start-up registry, engine without graphics (types numbered).
void StartFuzzEngine(int argc, char** argv);

// StartFuzzEngine, then, when the seed switch `flag` names a folder, writes the
// seeds there and exits (0 when every seed was written).
void StartFuzzEngineWithSeeds(int argc, char** argv, const char* flag, bool (*writeSeeds)(const std::string& folder));

// The folder of a "-write_..._seeds=DIR" switch; false when it is not given.
bool FindSeedFolder(int argc, char** argv, const char* flag, std::string& folder);
// One seed file folder/name; false when it could not be written.
bool WriteFuzzSeed(const std::string& folder, const char* name, const void* bytes, size_t size);

#pragma once
// A path of the checkout or of the build that a tool or a test reads at run time
// (a content folder, a fixture file, a helper program). CMake's
// orrery_build_path(target NAME value) defines NAME as a call of a function that
// one generated source of the target holds, so the path is in no compile command
// and a clone in another folder reuses the compiler cache for every other unit.
// A file that uses NAME declares it first:
//
//   ORRERY_DECLARE_BUILD_PATH(ORRERY_GAME_CONTENT_DIR);
//   std::string(ORRERY_GAME_CONTENT_DIR) + "/Tables/"
#define ORRERY_DECLARE_BUILD_PATH(name) extern "C" const char* OrreryBuildPath_##name()

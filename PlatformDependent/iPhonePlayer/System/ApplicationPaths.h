#pragma once
// Where the application lives. On the device this is the application bundle; here
// it is the folder of the player executable, unless the environment variable
// ORRERY_APPLICATION_DIR or the command-line switch "-applicationDir <path>" names
// another (tests and tools point it at a temporary folder).
//
//   OrreryInitApplicationDir(argc, argv);               // once, first thing in main
//   printf("%s/Data\n", OrreryApplicationDir());

// Reads the switch from the command line; without it the environment variable or
// the executable's folder is used. Later calls replace the kept path.
void OrreryInitApplicationDir(int argc, const char* const* argv);

// The application folder without a trailing '/', or null when it cannot be found.
const char* OrreryApplicationDir();

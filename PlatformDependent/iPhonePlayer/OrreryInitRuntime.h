#pragma once
// The shell's first engine call from main: boot configuration, command line and
// the runtime layer.
//
//   OrreryInitApplicationDir(argc, argv);
//   OrreryInitRuntime(argc, argv);

// Reads "<application dir>/Data/boot.config" with the arguments after the program
// name (a missing file logs "no boot config - using default values" and applies
// the arguments alone), stores the command line and runs RuntimeInitialize.
void OrreryInitRuntime(int argc, char** argv);

#pragma once
// Brings the runtime up once per fuzzing process, the way the test entry point does:
//
//   extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { StartFuzzEngine(*argc, *argv); return 0; }

// Main thread id, memory manager, start-up registry, engine without graphics (types numbered).
void StartFuzzEngine(int argc, char** argv);

// Default options of the sanitizer runtime, for executables that load Mesa.
// Include it once per executable, in the file that holds main():
//
//   #include "Runtime/Utilities/SanitizerDefaults.h"
//   int main(int argc, char** argv) { ... }
//
// Options given in ASAN_OPTIONS still override these.
#pragma once

#if ORRERY_ASAN
// The leak check at exit crashes in its tracer thread while it reads the
// dynamic thread-local blocks of Mesa's threads when llvmpipe runs four or
// fewer of them (machines of up to four cores). Those blocks are left out of
// the leak roots instead; static thread-locals and stacks are still scanned.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

// Under load, the leak check at exit reports blocks that Mesa's software driver
// allocated (likely held only through the thread-local blocks left out above), never
// with an engine frame in the allocation's stack. Allocations made inside the driver
// are left out of the report; the engine's own are still checked. The same holds for
// the code memory of the driver's LLVM compiler, which reaches the engine's operator new.
// libsndfile's Ogg reader starts a vorbis_info before it reads the headers and
// never clears it when they are damaged; the open fails and hands back no
// file, so nothing is left for the caller to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:swrast_dri.so\nleak:libLLVM\nleak:vorbis_info_init\n";
}
#endif

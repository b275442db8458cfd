#include "Runtime/Graphics/Substance/SubstanceKit.h"

SubstanceKitFunctions MakeStandInSubstanceKit()
{
    // Entries are matched to the struct's fields by position, so both lists must keep the same
    // order; an entry left off the end would silently be null.
    return SubstanceKitFunctions{&substanceLinkerContextInit,
                                 &substanceLinkerContextSetCallback,
                                 &substanceLinkerContextRelease,
                                 &substanceLinkerHandleInit,
                                 &substanceLinkerHandlePushAssemblyMemory,
                                 &substanceLinkerHandleCreateOutput,
                                 &substanceLinkerConstifyInput,
                                 &substanceLinkerHandleSelectOutputs,
                                 &substanceLinkerHandleLink,
                                 &substanceLinkerHandleRelease,
                                 &substanceContextInit,
                                 &substanceContextRelease,
                                 &substanceHandleInit,
                                 &substanceHandleGetInputDesc,
                                 &substanceHandlePushSetInput,
                                 &substanceHandlePushOutputs,
                                 &substanceHandleStart,
                                 &substanceHandleFlush,
                                 &substanceHandleSwitchHard,
                                 &substanceHandleRelease};
}

SubstanceKitFunctions& GetSubstanceKit()
{
    // Built once, on the first call, so it is ready even for callers that run during static
    // initialization.
    static SubstanceKitFunctions s_Kit = MakeStandInSubstanceKit();
    return s_Kit;
}

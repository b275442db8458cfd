#pragma once
// What the player core needs of the director runtime: the application pause.
// The director manager publishes it through SetIDirector while it exists;
// callers check GetIDirector() for null.
//
//   if (IDirector* director = GetIDirector())
//       director->SetApplicationPause(true);
//
// Main thread only. IDirector declares no destructor: the manager owns itself.
#include "Runtime/Interfaces/ModuleInterfaces.h"

class IDirector
{
public:
    virtual void SetApplicationPause(bool pause) = 0;
};

#include "Runtime/Scripting/Bindings/Input/InputBindings.h"

void RegisterInputBindings() {}

#pragma once
// The batching vertex transform belongs to the device layer, whose dynamic batches use it.
#include "Runtime/GfxDevice/VertexTransform.h"

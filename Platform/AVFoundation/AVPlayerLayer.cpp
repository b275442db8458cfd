/*
 * Defines the gravity names as text; a new AVPlayerLayer starts with the aspect one.
 */
#include "Platform/AVFoundation/AVPlayerLayer.h"

const char* const AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
const char* const AVLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";
const char* const AVLayerVideoGravityResize = "AVLayerVideoGravityResize";

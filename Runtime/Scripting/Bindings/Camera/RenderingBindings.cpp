/*
 * Runs the five rendering binding areas' registration functions in turn, so start-up needs a
 * single call; a new area must be added here.
 */
#include "Runtime/Scripting/Bindings/Camera/RenderingBindings.h"

#include "Runtime/Scripting/Bindings/Camera/CameraBindings.h"
#include "Runtime/Scripting/Bindings/Graphics/GraphicsBindings.h"
#include "Runtime/Scripting/Bindings/Material/MaterialBindings.h"
#include "Runtime/Scripting/Bindings/Mesh/MeshBindings.h"
#include "Runtime/Scripting/Bindings/Renderer/RendererBindings.h"

void RegisterRenderingBindings()
{
    RegisterCameraBindings();
    RegisterGraphicsBindings();
    RegisterMaterialBindings();
    RegisterMeshBindings();
    RegisterRendererBindings();
}

// Matrix scopes around drawing and the pixel matrix, on the device the engine uses.
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <gtest/gtest.h>

namespace device_matrix_scope_tests
{
// Transforms the point (x, y, 0, 1): column 2 is skipped because z is 0, and column 3 is added
// whole because w is 1. There is no divide by w, so the result can be compared with clip corners
// only for a matrix that leaves w at 1, as the pixel matrix does.
Vector4f Apply(const Matrix4x4f& m, float x, float y)
{
    Vector4f out;
    for (int row = 0; row < 4; row++)
        (&out.x)[row] = m.Get(row, 0) * x + m.Get(row, 1) * y + m.Get(row, 3);
    return out;
}

TEST(DeviceMatrixScopes, PixelMatrixMapsTheRectangleToClipCorners)
{
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f world, view, projection;
    world.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    view.SetTranslate(Vector3f(1.0f, 0.0f, 0.0f));
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    // Setting the view resets the world matrix: the world goes last.
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(world);
    {
        DeviceMVPMatricesState saved(device);
        // The rectangle is x, y, width, height, so its far corner is (10 + 100, 20 + 50) = (110,
        // 70).
        LoadPixelMatrix(Rectf(10.0f, 20.0f, 100.0f, 50.0f), device, true);
        const Matrix4x4f& pixel = device.GetProjectionMatrix();
        const Vector4f low = Apply(pixel, 10.0f, 20.0f);
        const Vector4f high = Apply(pixel, 110.0f, 70.0f);
        EXPECT_NEAR(-1.0f, low.x, 1e-5f);
        EXPECT_NEAR(-1.0f, low.y, 1e-5f);
        EXPECT_NEAR(1.0f, high.x, 1e-5f);
        EXPECT_NEAR(1.0f, high.y, 1e-5f);
        EXPECT_TRUE(CompareApproximately(Matrix4x4f::identity, device.GetViewMatrix()));
        // Overwrites the scaled world matrix as well, so that the world check after the scope
        // needs a real restore to pass.
        device.SetWorldMatrix(Matrix4x4f::identity);
    }
    EXPECT_TRUE(CompareApproximately(world, device.GetWorldMatrix()));
    EXPECT_TRUE(CompareApproximately(view, device.GetViewMatrix()));
    EXPECT_TRUE(CompareApproximately(projection, device.GetProjectionMatrix()));
    {
        DeviceStereoMatricesState stereo(device); // not single-pass: nothing saved or restored
        LoadFullScreenOrthoMatrix(-1.0f, 1.0f, device);
    }
    // The x scale of an orthographic matrix one unit wide is 2 / 1 = 2. The perspective matrix set
    // earlier has about 1.73 there, so a scope that restored it would fail this check.
    EXPECT_NEAR(2.0f, device.GetProjectionMatrix().m_Data[0], 1e-6f);
}
} // namespace device_matrix_scope_tests

#pragma once
// Lens flares: one record per flare in the world (lights keep theirs up to
// date) and, for each camera with an enabled FlareLayer, a fade value per record.
// Every frame a camera renders flares, each source is tested for being on screen
// and not hidden behind physics, its fade moves towards that, and every flare
// with a fade above 0 is drawn as textured quads (its elements) on the line from
// the source through the screen centre.
//
//   Flare flare;                       // texture, layout, elements: built in memory
//   int handle = GetFlareManager()->AddFlare(FlareManager::kOwnerLight);
//   GetFlareManager()->UpdateFlare(handle, &flare, transform, false, 1, white, 3, 1, 6);
//   GetFlareManager()->AddCamera(camera);                      // FlareLayer on enable
//   GetFlareManager()->RenderFlares(camera.GetWorldToCameraMatrix());   // current camera
//
// Main thread; visibility and geometry jobs work on copies and their own ranges.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <map>
#include <vector>

class Camera;
class Texture;
class Transform;
struct TransformAccess;

// One quad of a flare.
struct FlareElement
{
    int32_t imageIndex = 0; // cell of the texture layout
    float position = 0.0f;  // 0 at the source, 1 at the screen centre, beyond it on the far side
    float size = 10.0f;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    bool useLightColor = true;
    bool rotate = false; // turn along the flare line, 1.4 times larger
    bool zoom = false;   // size grows with the brightness
    bool fade = true;    // with useLightColor: also scaled by the brightness
};
static_assert(sizeof(FlareElement) == 32, "flare elements are 32-byte records");

// What a flare asset gives the manager. No serialized form exists here: flares are built in memory.
class Flare
{
public:
    PPtr<Texture> texture;
    int32_t textureLayout = 0;
    bool useFog = true;
    std::vector<FlareElement> elements;
};

struct FlareVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(FlareVertex) == 24, "flare vertices are 24 bytes");

// The cell (umin, vmin)-(umax, vmax) of an image in a texture layout, v from the top edge.
void GetFlareLayoutCell(int layout, int imageIndex, Vector2f& minimum, Vector2f& maximum);
// Four view-space vertices around c; A and B the cell's corners after inset and flip.
void SetupMonoFlareElement(FlareVertex* out, float hx, float hy, const Vector2f& a, const Vector2f& b,
                           ColorRGBA32 color, const Vector3f& c);
// Four world-space vertices around w facing the camera whose camera-to-world matrix is given.
void SetupStereoFlareElement(FlareVertex* out, float hx, float hy, const Vector2f& a, const Vector2f& b,
                             ColorRGBA32 color, const Matrix4x4f& cameraToWorld, const Vector3f& w, bool rotate);

class FlareManager
{
public:
    enum OwnerType
    {
        kOwnerLensFlare = 0,
        kOwnerLight = 1
    };
    struct FlareEntry
    {
        ColorRGBAf color = ColorRGBAf(0, 0, 0, 0);
        Vector3f position = Vector3f(0, 0, 0);
        const Flare* flare = nullptr;
        Transform* transform = nullptr;
        uint32_t layerMask = 0xFFFFFFFFu;
        uint32_t ignoreLayers = 0xFFFFFFFFu;
        float brightness = 0.0f;
        float fadeSpeed = 3.0f;
        OwnerType owner = kOwnerLight;
        bool directional = false;
        bool used = true;
    };
    // Up to ten records' visibility and fade for one camera.
    struct UpdateJobData
    {
        enum
        {
            kMaxRecords = 10
        };
        const FlareEntry* entries[kMaxRecords];
        float* fades[kMaxRecords];
        Vector3f viewportPoints[kMaxRecords];
        int count = 0;
        float farDistance = 0.0f;
        Vector3f cameraPosition = Vector3f(0, 0, 0);
        float deltaTime = 1.0f;
    };
    // One visible flare's quads, from copies.
    struct GeometryJobData
    {
        Matrix4x4f view = Matrix4x4f::identity, inverseView = Matrix4x4f::identity;
        float brightness = 0.0f;
        ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
        int32_t textureLayout = 0;
        float fogDensity = 0.0f;
        float doubleNear = 0.0f;
        bool directional = false;
        bool useFog = false;
        bool stereo = false;
        bool linear = false;
        Vector3f position = Vector3f(0, 0, 0);
        Vector2f halfTexel = Vector2f(0, 0);
        std::vector<FlareElement> elements;
        FlareVertex* output = nullptr;
    };

    FlareManager();
    ~FlareManager();
    FlareManager(const FlareManager&) = delete;
    FlareManager& operator=(const FlareManager&) = delete;

    int AddFlare(OwnerType owner);
    void UpdateFlare(int handle, const Flare* flare, Transform& transform, bool directional, float brightness,
                     const ColorRGBAf& color, float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers);
    void SetFlareTransform(FlareEntry& entry, Transform* transform);
    // Clears the transform and the in-use mark; the slot is reused by the next AddFlare.
    void FreeFlare(int handle);
    FlareEntry* FindFlare(int handle);
    const std::vector<FlareEntry>& GetFlares() const { return m_Flares; }

    void AddCamera(const Camera& camera);
    void RemoveCamera(const Camera& camera);
    // Null for a camera without an enabled flare layer.
    const std::vector<float>* GetFadeValues(const Camera& camera) const;

    // Fades and draws the current camera's flares.
    void RenderFlares(const Matrix4x4f& worldToView);
    // The visibility and fade step for the current camera.
    void Update();
    static void UpdateJob(UpdateJobData& job);
    static void RenderGeometryJob(const GeometryJobData& job);
    static void HandleFlareTransformReplacement(const TransformAccess* accesses, uint32_t count);
    static void CleanupFlareMaterial();

private:
    std::map<const Camera*, std::vector<float>> m_Fades;
    std::vector<FlareEntry> m_Flares;
};

void InitializeFlareManager();
void CleanupFlareManager();
FlareManager* GetFlareManager();

// Lets its camera draw lens flares; nothing of its own is serialized.
class FlareLayer : public Behaviour
{
    DECLARE_RUNTIME_CLASS(FlareLayer, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    FlareLayer(MemLabelId label, ObjectCreationMode mode);
    ~FlareLayer() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    bool DoGUI(int, int, int) override { return false; }

private:
    const Camera* m_Camera = nullptr; // the camera whose fade values were made, until removed
};

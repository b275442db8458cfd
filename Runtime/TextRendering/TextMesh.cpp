/*
 * Turns a component's text and layout settings into a mesh of its own. ApplyToMesh asks the shared
 * generator cache for a laid-out mesh, works out an anchor offset, then copies the result scaled,
 * flipped and moved into the mesh returned by GetMesh. SetupMeshRenderer hands that mesh, and if
 * need be the font's material, to the game object's MeshRenderer. SetText and SetColor rebuild at
 * once, while the setters in the header only store their value, so ApplyToMesh has to be called
 * after them. The own mesh lives until MainThreadCleanup, not until the destructor.
 */
#include "Runtime/TextRendering/TextMesh.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"

namespace TextRenderingPrivate
{
namespace text_mesh_detail
{
// The colour as stored: one packed word, r in the lowest byte.
struct PackedColor
{
    DECLARE_SERIALIZE(ColorRGBA)
    uint32_t rgba = 0xFFFFFFFFu;
};

template <class TransferFunction> void PackedColor::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(rgba, "rgba", kTransferReferenceOrStringArray);
}

// The static_cast relies on InitializeClass registering this callback for TextMesh receivers.
void OnDidAddComponent(Object* receiver, int, MessageData&)
{
    static_cast<TextMesh*>(receiver)->SetupMeshRenderer();
}

// Opaque red (255, 0, 0, 255) packs to 0xFF0000FF. SetColor compares colours in this form and
// Transfer stores it, so changing the byte order would change saved data.
uint32_t Pack(ColorRGBA32 color)
{
    return uint32_t(color.r) | uint32_t(color.g) << 8 | uint32_t(color.b) << 16 | uint32_t(color.a) << 24;
}
} // namespace text_mesh_detail

using namespace text_mesh_detail;

TextMesh::TextMesh(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

TextMesh::~TextMesh() {}

void TextMesh::InitializeClass()
{
    MessageHandler::Get().RegisterMessageCallback(TypeOf<TextMesh>(), kDidAddComponent, &OnDidAddComponent, nullptr);
}

// Text, font, font size, font style, rich-text flag and colour keep their values here.
void TextMesh::Reset()
{
    Super::Reset();
    m_OffsetZ = 0.0f;
    m_CharacterSize = 1.0f;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
}

// Can still return null when the built-in font is not available, so callers test the result.
TextRendering::Font* TextMesh::GetFont() const
{
    if (TextRendering::Font* font = m_Font)
        return font;
    return GetBuiltinFont();
}

// Created on first use and owned through a raw pointer. The hide flags keep this generated mesh
// out of saved scenes.
Mesh* TextMesh::GetMesh()
{
    if (m_Mesh == nullptr)
    {
        m_Mesh = Object::Produce<Mesh>();
        m_Mesh->Reset();
        m_Mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Mesh->SetHideFlags(Object::kHideAndDontSave);
    }
    return m_Mesh;
}

void TextMesh::SetText(const core::string& text)
{
    if (text == m_Text)
        return;
    m_Text = text;
    ApplyToMesh();
}

void TextMesh::SetColor(ColorRGBA32 color)
{
    if (Pack(color) == Pack(m_Color))
        return;
    m_Color = color;
    ApplyToMesh();
}

void TextMesh::ApplyToMesh()
{
    TextRendering::Font* font = GetFont();
    if (font == nullptr)
        return;
    const UTF16String text(m_Text.c_str());
    // The entry belongs to the cache and may serve several components with equal settings, so its
    // mesh is copied below and not altered in place.
    TextMeshGeneratorImpl& entry =
        TextMeshGeneratorImpl::Get(text, &font->GetImpl(), m_Anchor, m_Alignment, 0.0f, m_TabSize, m_LineSpacing,
                                   m_RichText, false, m_Color, 1.0f, m_FontSize, m_FontStyle);
    const float width = entry.GetBounds().width, height = entry.GetBounds().height;
    // The negative width and doubled height make the anchor act on the text itself. For a text 100
    // wide and 20 high, the upper left anchor gives (0, 0), the centre one (-50, 10) and the lower
    // right one (-100, 20).
    Vector2f offset = entry.GetTextOffset(Rectf(0.0f, 0.0f, -width, 2.0f * height));
    // Asks the entry and not m_Alignment, because Get replaces alignment 3 by one derived from the
    // anchor. In the example above, a centre anchor with centre alignment ends at x = -50 + 50 =
    // 0.
    if (entry.GetAlignment() == 1)
        offset.x += width * 0.5f;
    else if (entry.GetAlignment() == 2)
        offset.x += width;
    const float scale = font->GetImpl().m_PixelScale * m_CharacterSize;
    // Layout y grows downward: the mesh is flipped to y up.
    Matrix4x4f transform;
    transform.SetTranslate(Vector3f(offset.x * scale, offset.y * scale, m_OffsetZ));
    transform.Scale(Vector3f(scale, -scale, scale));
    Mesh* mesh = GetMesh();
    if (Mesh* source = entry.GetMesh())
    {
        mesh->CopyTransformed(*source, transform);
        AABB bounds;
        // The bounds go through the same transform as the vertices, so they stay in step with the
        // flip and the offset.
        TransformAABB(source->GetBounds(), transform, bounds);
        mesh->SetBounds(bounds);
    }
    if (GameObject* gameObject = GetGameObjectPtr())
        if (MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>())
            renderer->SetSharedMesh(PPtr<Mesh>(mesh));
}

// Does nothing on an inactive object or one without a MeshRenderer, so it can be called at any
// time and repeated.
void TextMesh::SetupMeshRenderer()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>();
    if (renderer == nullptr)
        return;
    renderer->SetSharedMesh(PPtr<Mesh>(GetMesh()));
    // Only an empty first slot is filled; a material already assigned there stays.
    if (renderer->GetMaterialCount() >= 1 && static_cast<Material*>(renderer->GetMaterial(0)) == nullptr)
        if (TextRendering::Font* font = GetFont())
            renderer->SetMaterial(font->GetMaterial(), 0);
}

void TextMesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject && gameObject->IsActive())
    {
        // Comes first because ApplyToMesh returns early without a font and does not touch
        // materials.
        SetupMeshRenderer();
        ApplyToMesh();
    }
}

void TextMesh::MainThreadCleanup()
{
    if (m_Mesh)
    {
        // A mesh that became persistent is taken out of the persistent manager before it is
        // destroyed, so no record there outlives it.
        if (m_Mesh->IsPersistent())
            if (PersistentManager* manager = GetPersistentManager())
                manager->MakeObjectUnpersistent(m_Mesh->GetInstanceID(), 0);
        LockObjectCreation();
        DestroySingleObject(m_Mesh);
        UnlockObjectCreation();
        // Cleared so that a second cleanup does not destroy the mesh twice.
        m_Mesh = nullptr;
    }
    Super::MainThreadCleanup();
}

// ApplyToMesh takes a matching cache entry as it stands, so new glyph positions show only if the
// old entries were flushed or generated again beforehand.
void TextMesh::ApplyToAllMeshes()
{
    dynamic_array<Object*> meshes(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<TextMesh>(), meshes);
    for (Object* object : meshes)
        static_cast<TextMesh*>(object)->ApplyToMesh();
}

template <class TransferFunction> void TextMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle", kTransferPPtrMask);
    transfer.Transfer(m_RichText, "m_RichText");
    // The one-byte bool before this would leave the following fields unaligned in the stream.
    transfer.Align();
    transfer.Transfer(m_Font, "m_Font");
    PackedColor packed;
    // Filled before the transfer in both directions: writing needs the current colour, and on
    // reading it is the value that remains if the transfer leaves the field untouched.
    packed.rgba = Pack(m_Color);
    transfer.Transfer(packed, "m_Color");
    if (transfer.IsReading())
        m_Color = ColorRGBA32(packed.rgba);
}
} // namespace TextRenderingPrivate

IMPLEMENT_REGISTER_CLASS(TextRenderingPrivate::TextMesh)
IMPLEMENT_OBJECT_SERIALIZE(TextRenderingPrivate::TextMesh)

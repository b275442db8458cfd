#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/RecordingTransfer.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <string>
#include <vector>

namespace gameobject_tests
{
static std::vector<Orrery::Component*> s_Removed;
static void RecordRemoved(Object*, int, MessageData& data)
{
    s_Removed.push_back(data.GetData<Orrery::Component*>());
}
static void RecordLayer(Object* receiver, int, MessageData&)
{
    Events().push_back(std::string("layer ") + static_cast<FakeComponent*>(receiver)->GetTag());
}

class GameObjectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Events().clear();
        s_Removed.clear();
    }
    void TearDown() override
    {
        for (int id : m_Roots)
        {
            GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(id));
            if (gameObject == nullptr)
                continue;
            // Objects a test marked for destruction are refused by the high-level path.
            if (gameObject->IsDestroying())
                DestroyGameObjectHierarchy(*gameObject);
            else
                DestroyObjectHighLevel(gameObject);
        }
    }

    GameObject* Root(const char* name)
    {
        GameObject* gameObject = NewGameObject(name);
        m_Roots.push_back(gameObject->GetInstanceID());
        return gameObject;
    }
    static GameObject* Child(GameObject& parent, const char* name)
    {
        GameObject* child = NewGameObject(name);
        child->QueryTransform()->SetParent(parent.QueryTransform(), Transform::kKeepLocalPlacement);
        return child;
    }

    ScopedMessageHandler m_Handler;
    std::vector<int> m_Roots;
};

TEST_F(GameObjectTest, NewGameObjectHasNoComponentsAndIsInactive)
{
    GameObject* gameObject = Object::Produce<GameObject>();
    EXPECT_EQ(0, gameObject->GetComponentCount());
    EXPECT_STREQ("", gameObject->GetName());
    EXPECT_EQ(0u, gameObject->GetLayer());
    EXPECT_EQ(0, gameObject->GetTag());
    EXPECT_FALSE(gameObject->IsSelfActive());
    EXPECT_EQ(GameObject::kActiveCacheUnknown, gameObject->GetActiveCacheInternal());
    EXPECT_EQ(0u, gameObject->GetActivationState());
    EXPECT_EQ(0u, gameObject->GetSupportedMessages());
    EXPECT_EQ(0x8000000000000000ull, gameObject->GetSceneCullingMask());
    EXPECT_FALSE(gameObject->IsActive());
    DestroySingleObject(gameObject);
}

TEST_F(GameObjectTest, TransformStaysFirstAndQueriesFollowTypeRanges)
{
    m_Handler->RegisterMessageCallback(TypeOf<Orrery::Component>(), kDidRemoveComponent, &RecordRemoved,
                                       TypeOf<Orrery::Component>());
    m_Handler->ResolveCallbacks();

    GameObject* gameObject = Root("Door");
    FakeComponent* filter = NewComponent(kRuntimeTypeDecl_MeshFilter, "filter");
    FakeComponent* box = NewComponent(kRuntimeTypeDecl_BoxCollider, "box");
    gameObject->AddComponentInternal(filter);
    gameObject->AddComponentInternal(box);

    Transform* transform = gameObject->QueryTransform();
    ASSERT_NE(nullptr, transform);
    EXPECT_EQ(0, gameObject->GetComponentIndex(transform));
    EXPECT_EQ(1, gameObject->GetComponentIndex(filter));
    EXPECT_EQ(2, gameObject->GetComponentIndex(box));
    EXPECT_EQ(gameObject, filter->GetGameObjectPtr());
    EXPECT_EQ(TypeOf<Transform>()->GetRuntimeTypeIndex(), gameObject->GetComponentTypeIndexAtIndex(0));

    EXPECT_EQ(transform, gameObject->QueryComponentByType(TypeOf<Orrery::Component>()));
    EXPECT_EQ(box, gameObject->QueryComponentByType(GetRuntimeTypeStorage(kRuntimeTypeDecl_Collider)));
    EXPECT_EQ(nullptr, gameObject->QueryComponentByExactType(GetRuntimeTypeStorage(kRuntimeTypeDecl_Collider)));
    EXPECT_EQ(box, gameObject->QueryComponentByExactType(GetRuntimeTypeStorage(kRuntimeTypeDecl_BoxCollider)));
    EXPECT_EQ(nullptr, gameObject->QueryComponentByType(GetRuntimeTypeStorage(kRuntimeTypeDecl_Renderer)));
    EXPECT_EQ(nullptr, gameObject->GetComponentPtrAtIndex(3));
    EXPECT_EQ(-1, gameObject->GetComponentIndex(nullptr));
    EXPECT_STREQ("Door", box->GetName());

    // Removal clears the link, tells the remaining components and destroys nothing.
    gameObject->RemoveComponentAtIndex(1);
    EXPECT_EQ(2, gameObject->GetComponentCount());
    EXPECT_EQ(nullptr, filter->GetGameObjectPtr());
    EXPECT_STREQ("MeshFilter", filter->GetName());
    EXPECT_EQ((std::vector<Orrery::Component*>{filter, filter}), s_Removed); // the transform and the box
    EXPECT_EQ(filter, Object::IDToPointer(filter->GetInstanceID()));

    LogCapture log;
    gameObject->RemoveComponentAtIndex(5);
    gameObject->AddComponentInternal(box); // already on a game object
    EXPECT_EQ(2u, log.Count());
    EXPECT_EQ(2, gameObject->GetComponentCount());
    DestroySingleObject(filter);
}

TEST_F(GameObjectTest, TransformOfAnotherClassAnswersTransformQueries)
{
    GameObject* gameObject = Object::Produce<GameObject>();
    FakeRectTransform* rect = NewObject<FakeRectTransform>();
    gameObject->AddFirstTransformComponentInternal(rect);
    EXPECT_EQ(rect, gameObject->QueryComponentByType(TypeOf<Transform>()));
    EXPECT_EQ(nullptr, gameObject->QueryComponentByExactType(TypeOf<Transform>()));
    EXPECT_EQ(rect, gameObject->QueryTransform());
    DestroyObjectHighLevel(gameObject);
}

TEST_F(GameObjectTest, ActivationAwakensChildrenFirstAndAfterTheWalk)
{
    GameObject* parent = Root("Parent");
    GameObject* child = Child(*parent, "Child");
    child->Activate(); // self active, but its parent is not
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_FALSE(child->IsActive());

    FakeComponent* parentComponent = NewComponent(kRuntimeTypeDecl_MeshFilter, "parent");
    FakeComponent* childComponent = NewComponent(kRuntimeTypeDecl_MeshFilter, "child");
    childComponent->onDeactivate = [] {};
    parent->AddComponentInternal(parentComponent);
    child->AddComponentInternal(childComponent);
    EXPECT_EQ((std::vector<std::string>{"awake parent 0", "awake child 0"}), Events());

    Events().clear();
    parent->Activate();
    EXPECT_TRUE(parent->IsActive());
    EXPECT_TRUE(child->IsActive());
    // Components of one activation are awakened after the walk, children's first.
    EXPECT_EQ((std::vector<std::string>{"awake child 8", "awake parent 8"}), Events());

    Events().clear();
    parent->Deactivate(kNormalDeactivate);
    EXPECT_FALSE(child->IsActive());
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_EQ((std::vector<std::string>{"deactivate child 0", "deactivate parent 0"}), Events());

    // Adding to an active game object awakens with mode 8.
    parent->Activate();
    Events().clear();
    parent->AddComponentInternal(NewComponent(kRuntimeTypeDecl_Rigidbody, "late"));
    EXPECT_EQ(std::vector<std::string>{"awake late 8"}, Events());
}

TEST_F(GameObjectTest, ActiveStatesFollowSwitchesPersistenceAndDestruction)
{
    GameObject* asset = Root("Asset");
    asset->SetIsPersistent(true);
    asset->Activate();
    EXPECT_TRUE(asset->IsSelfActive());
    EXPECT_FALSE(asset->IsActive());
    asset->SetIsPersistent(false);

    GameObject* parent = Root("Parent");
    GameObject* child = Child(*parent, "Child");
    parent->Activate();
    child->Activate();
    EXPECT_TRUE(child->IsActiveIgnoreImplicitPrefab());
    parent->SetSelfActive(false);
    EXPECT_FALSE(child->IsActiveIgnoreImplicitPrefab());
    EXPECT_FALSE(child->IsActive());

    GameObject* doomed = Root("Doomed");
    doomed->WillDestroyGameObject();
    LogCapture log;
    doomed->Activate();
    EXPECT_TRUE(log.Contains("GameObjects can not be made active when they are being destroyed."));
    EXPECT_FALSE(doomed->IsActive());
    EXPECT_FALSE(doomed->IsSelfActive());
}

TEST_F(GameObjectTest, ReentrantActivationIsRefused)
{
    GameObject* gameObject = Root("Busy");
    gameObject->Activate();
    FakeComponent* component = NewComponent(kRuntimeTypeDecl_MeshFilter, "busy");
    gameObject->AddComponentInternal(component);
    component->onDeactivate = [gameObject] { gameObject->ActivateAwakeRecursively(kNormalDeactivate); };
    LogCapture log;
    gameObject->Deactivate(kNormalDeactivate);
    EXPECT_EQ(1u, log.CountContaining("GameObject is already being activated or deactivated."));
    EXPECT_FALSE(gameObject->IsActive());
    EXPECT_EQ(0u, gameObject->GetActivationState());
}

TEST_F(GameObjectTest, ActiveListsHoldTaggedObjectsSeparatelyInActivationOrder)
{
    GameObjectManager& manager = *GameObjectManager::s_Instance;
    GameObject* first = Root("First");
    GameObject* tagged = Root("Tagged");
    GameObject* second = Root("Second");
    tagged->SetTag(5);
    first->Activate();
    tagged->Activate();
    second->Activate();

    std::vector<GameObject*> untaggedOrder;
    for (ListNode<GameObject>& node : manager.m_ActiveNodes)
        untaggedOrder.push_back(node.GetData());
    std::vector<GameObject*> taggedOrder;
    for (ListNode<GameObject>& node : manager.m_TaggedNodes)
        taggedOrder.push_back(node.GetData());
    EXPECT_EQ((std::vector<GameObject*>{first, second}), untaggedOrder);
    EXPECT_EQ(std::vector<GameObject*>{tagged}, taggedOrder);

    first->Deactivate(kNormalDeactivate);
    EXPECT_FALSE(first->GetActiveGONode().IsInList());
    second->SetTag(2);
    EXPECT_EQ(tagged, manager.m_TaggedNodes.front().GetData());
    EXPECT_EQ(second, manager.m_TaggedNodes.back().GetData());
    EXPECT_TRUE(manager.m_ActiveNodes.empty());
}

TEST_F(GameObjectTest, LayerOutsideTheRangeIsRefused)
{
    m_Handler->RegisterMessageCallback(GetRuntimeTypeStorage(kRuntimeTypeDecl_MeshFilter), kLayerChanged, &RecordLayer,
                                       nullptr);
    m_Handler->ResolveCallbacks();
    GameObject* gameObject = Root("Layered");
    gameObject->AddComponentInternal(NewComponent(kRuntimeTypeDecl_MeshFilter, "filter"));
    Events().clear();

    LogCapture log;
    gameObject->SetLayer(32);
    gameObject->SetLayer(-1);
    EXPECT_EQ(
        2u, log.CountContaining("A game object can only be in one layer. The layer needs to be in the range [0...31]"));
    EXPECT_EQ(0u, gameObject->GetLayer());
    EXPECT_TRUE(Events().empty());

    gameObject->SetLayer(31);
    EXPECT_EQ(31u, gameObject->GetLayer());
    EXPECT_EQ(1u << 31, gameObject->GetLayerMask());
    EXPECT_EQ(std::vector<std::string>{"layer filter"}, Events());
}

TEST_F(GameObjectTest, SupportedMessagesAreTheUnionOfTheComponents)
{
    GameObject* gameObject = Root("Masked");
    FakeComponent* a = NewComponent(kRuntimeTypeDecl_MeshFilter, "a");
    FakeComponent* b = NewComponent(kRuntimeTypeDecl_Rigidbody, "b");
    a->supportedMessages = 0x1;
    b->supportedMessages = 0x4;
    gameObject->AddComponentInternal(a);
    gameObject->AddComponentInternal(b);
    EXPECT_EQ(0x5u, gameObject->GetSupportedMessages());
    EXPECT_EQ((std::vector<uint32_t>{0x1, 0x5}), a->changedMasks);
    EXPECT_EQ((std::vector<uint32_t>{0x5}), b->changedMasks);

    // An unchanged union tells nobody.
    gameObject->SetSupportedMessagesDirty();
    EXPECT_EQ(1u, b->changedMasks.size());

    gameObject->WillDestroyGameObject();
    EXPECT_EQ(0u, gameObject->GetSupportedMessagesRecalculate());
}

// A receiver that destroys the game object it belongs to.
static void DestroyOwner(Object* receiver, int, MessageData&)
{
    Events().push_back(std::string("destroy by ") + static_cast<FakeComponent*>(receiver)->GetTag());
    DestroyObjectHighLevel(static_cast<FakeComponent*>(receiver)->GetGameObjectPtr());
}
static void RecordPause(Object* receiver, int, MessageData& data)
{
    Events().push_back(std::string("pause ") + static_cast<FakeComponent*>(receiver)->GetTag() +
                       (data.GetData<bool>() ? " true" : " false"));
}

TEST_F(GameObjectTest, SendMessageReachesHandlingComponentsInOrder)
{
    m_Handler->RegisterMessageCallback(GetRuntimeTypeStorage(kRuntimeTypeDecl_Collider), kPlayerPause, &RecordPause,
                                       TypeOf<bool>());
    m_Handler->ResolveCallbacks();
    GameObject* gameObject = Root("Receiver");
    gameObject->AddComponentInternal(NewComponent(kRuntimeTypeDecl_BoxCollider, "box"));
    gameObject->AddComponentInternal(NewComponent(kRuntimeTypeDecl_MeshFilter, "filter"));
    gameObject->AddComponentInternal(NewComponent(kRuntimeTypeDecl_MeshCollider, "mesh"));
    Events().clear();

    MessageData data(true, TypeOf<bool>());
    gameObject->SendMessageAny(kPlayerPause, data);
    EXPECT_EQ((std::vector<std::string>{"pause box true", "pause mesh true"}), Events());
    EXPECT_TRUE(gameObject->WillHandleMessage(kPlayerPause));
    EXPECT_FALSE(gameObject->WillHandleMessage(kPlayerQuit));

    Events().clear();
    gameObject->QueryComponent<Orrery::Component>()->SendMessageAny(kPlayerQuit, data); // no receiver: dropped
    EXPECT_TRUE(Events().empty());

    LogCapture log;
    {
        AutoExecutionRestriction restriction(kWarnAboutMessageSending);
        gameObject->SendMessageAny(kPlayerPause, data);
    }
    EXPECT_EQ(1u, log.CountContaining("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate"));
    EXPECT_EQ(2u, Events().size()); // sending goes on after the warning
}

TEST_F(GameObjectTest, ReceiverDestroyingItsGameObjectEndsTheDelivery)
{
    m_Handler->RegisterMessageCallback(GetRuntimeTypeStorage(kRuntimeTypeDecl_MeshFilter), kPlayerQuit, &DestroyOwner,
                                       nullptr);
    m_Handler->RegisterMessageCallback(GetRuntimeTypeStorage(kRuntimeTypeDecl_Rigidbody), kPlayerQuit, &DestroyOwner,
                                       nullptr);
    m_Handler->ResolveCallbacks();

    // Once with a script wrapper on the game object, once without.
    for (bool withWrapper : {true, false})
    {
        WrapperBridge bridge;
        GameObject* gameObject = NewGameObject("Doomed");
        if (withWrapper)
        {
            ScriptingObjectPtr wrapper = bridge.MakeWrapper(gameObject);
            gameObject->SetCachedScriptingObject(wrapper);
        }
        gameObject->AddComponentInternal(NewComponent(kRuntimeTypeDecl_MeshFilter, "first"));
        gameObject->AddComponentInternal(NewComponent(kRuntimeTypeDecl_Rigidbody, "second"));
        const int id = gameObject->GetInstanceID();
        Events().clear();

        MessageData data;
        gameObject->SendMessageAny(kPlayerQuit, data);
        // The second receiver is never called; destruction itself tells both components.
        EXPECT_EQ((std::vector<std::string>{"destroy by first", "willdestroy first", "willdestroy second"}), Events())
            << withWrapper;
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
        bridge.ReleaseWrappers();
    }
}

TEST_F(GameObjectTest, SerializedFieldsInOrder)
{
    GameObject* gameObject = Root("Crate");
    gameObject->SetLayer(3);
    gameObject->SetTag(7);
    gameObject->Activate();

    RecordingTransfer transfer;
    gameObject->VirtualRedirectTransfer(transfer);
    std::vector<std::string> topLevel;
    for (const RecordingTransfer::Entry& entry : transfer.GetEntries())
        if (entry.depth == 1)
            topLevel.push_back(entry.name.c_str());
    EXPECT_EQ((std::vector<std::string>{"m_Component", "m_Layer", "m_Name", "m_Tag", "m_IsActive"}), topLevel);
    EXPECT_EQ(5, transfer.GetEntries()[0].version);
    const RecordingTransfer::Entry* components = transfer.Find("m_Component");
    ASSERT_NE(nullptr, components);
    EXPECT_STREQ("vector", components->typeName.c_str());
    EXPECT_EQ(0x41u, components->metaFlags & ~uint32_t(kAnyChildUsesAlignBytesFlag));
    const RecordingTransfer::Entry* pair = transfer.Find("component");
    ASSERT_NE(nullptr, pair);
    EXPECT_STREQ("PPtr<Component>", pair->typeName.c_str());
    EXPECT_STREQ("3", transfer.ValueOf("m_Layer"));
    EXPECT_STREQ("Crate", transfer.ValueOf("m_Name"));
    EXPECT_STREQ("UInt16", transfer.Find("m_Tag")->typeName.c_str());
    EXPECT_STREQ("1", transfer.ValueOf("m_IsActive"));

    RecordingTransfer withoutLinks(kSkipComponentLinks);
    gameObject->VirtualRedirectTransfer(withoutLinks);
    EXPECT_EQ(nullptr, withoutLinks.Find("m_Component"));

    RecordingTransfer componentTransfer;
    gameObject->QueryTransform()->Orrery::Component::VirtualRedirectTransfer(componentTransfer);
    const RecordingTransfer::Entry* link = componentTransfer.Find("m_GameObject");
    ASSERT_NE(nullptr, link);
    EXPECT_STREQ("PPtr<GameObject>", link->typeName.c_str());
    EXPECT_EQ(0x41u, link->metaFlags);
}

TEST_F(GameObjectTest, CopyPropertiesAndNameHooks)
{
    static int s_NameCallbacks = 0;
    s_NameCallbacks = 0;
    GameObject::s_SetGONameCallback = [](GameObject*) { ++s_NameCallbacks; };
    GameObject* source = Root("Source");
    GameObject* target = Root("Target");
    GameObject::s_SetGONameCallback = nullptr;
    EXPECT_EQ(2, s_NameCallbacks);

    source->SetLayer(4);
    source->SetTag(3);
    source->Activate();
    target->IsActive();
    source->CopyProperties(*target);
    EXPECT_STREQ("Source", target->GetName());
    EXPECT_EQ(4u, target->GetLayer());
    EXPECT_EQ(3, target->GetTag());
    EXPECT_TRUE(target->IsSelfActive());
    EXPECT_EQ(GameObject::kActiveCacheUnknown, target->GetActiveCacheInternal());

    target->Reset();
    EXPECT_EQ(0u, target->GetLayer());
    EXPECT_EQ(0, target->GetTag());
    EXPECT_TRUE(target->IsSelfActive());

    LogCapture log;
    target->QueryTransform()->Orrery::Component::SetEnabled(false);
    EXPECT_TRUE(log.Contains("Component of class 'Transform' does not support SetEnabled calls. Do not call "
                             "SetEnabled on this class."));
}

TEST_F(GameObjectTest, ReplacingTheTransformKeepsChildrenOrderAndDestroysTheOld)
{
    GameObject* parent = Root("Parent");
    GameObject* middle = Child(*parent, "Middle");
    GameObject* first = Child(*middle, "First");
    GameObject* second = Child(*middle, "Second");
    for (GameObject* gameObject : {middle, first, second, parent})
        gameObject->Activate();
    Transform* old = middle->QueryTransform();
    const int oldID = old->GetInstanceID();

    FakeRectTransform* rect = NewObject<FakeRectTransform>();
    middle->ReplaceTransformComponentInternal(rect);
    EXPECT_EQ(nullptr, Object::IDToPointer(oldID));
    EXPECT_EQ(rect, middle->GetComponentPtrAtIndex(0));
    EXPECT_EQ(GetRuntimeTypeStorage(kRuntimeTypeDecl_RectTransform)->GetRuntimeTypeIndex(),
              middle->GetComponentTypeIndexAtIndex(0));
    EXPECT_EQ(parent->QueryTransform(), rect->GetParent());
    EXPECT_EQ(rect, &parent->QueryTransform()->GetChild(0));
    ASSERT_EQ(2, rect->GetChildrenCount());
    EXPECT_EQ(first, rect->GetChild(0).GetGameObjectPtr());
    EXPECT_EQ(second, rect->GetChild(1).GetGameObjectPtr());
    EXPECT_EQ(rect, first->QueryTransform()->GetParent());
    EXPECT_EQ(middle, rect->GetGameObjectPtr());
    // The active state is found through the new transform's parent chain.
    second->SetActiveCacheUnknownInternal();
    EXPECT_TRUE(second->IsActive());
    parent->Deactivate(kNormalDeactivate);
    EXPECT_FALSE(second->IsActive());
}

TEST_F(GameObjectTest, DestroyingRefusesTransformsAloneAndDestroysWholeHierarchies)
{
    GameObject* parent = NewGameObject("Parent");
    GameObject* child = Child(*parent, "Child");
    FakeComponent* component = NewComponent(kRuntimeTypeDecl_MeshFilter, "c");
    child->AddComponentInternal(component);
    const int ids[] = {parent->GetInstanceID(), child->GetInstanceID(), component->GetInstanceID(),
                       child->QueryTransform()->GetInstanceID()};

    LogCapture log;
    DestroyObjectHighLevel(child->QueryTransform());
    {
        AutoExecutionRestriction restriction(kDisableImmediateDestruction);
        DestroyObjectHighLevel(parent);
    }
    EXPECT_EQ(2u, log.Count());
    EXPECT_EQ(child, Object::IDToPointer(ids[1]));

    // A component destroyed on its own leaves its game object.
    FakeComponent* single = NewComponent(kRuntimeTypeDecl_Rigidbody, "single");
    child->AddComponentInternal(single);
    Events().clear();
    DestroyObjectHighLevel(single);
    EXPECT_EQ(std::vector<std::string>{"willdestroy single"}, Events()); // inactive: no deactivation
    EXPECT_EQ(-1, child->GetComponentIndex(single));

    DestroyObjectHighLevel(parent);
    for (int id : ids)
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
    DestroyObjectHighLevel(nullptr);
}

TEST_F(GameObjectTest, DestroyingDuringADeactivationWalkIsRefused)
{
    GameObject* parent = Root("Parent");
    GameObject* child = Child(*parent, "Child");
    child->Activate();
    parent->Activate();
    FakeComponent* component = NewComponent(kRuntimeTypeDecl_MeshFilter, "c");
    child->AddComponentInternal(component);
    component->onDeactivate = [parent] { DestroyObjectHighLevel(parent); };

    LogCapture log;
    parent->Deactivate(kNormalDeactivate);
    EXPECT_EQ(1u, log.CountContaining("Cannot destroy GameObject while it is being activated or deactivated."));
    EXPECT_EQ(parent, Object::IDToPointer(parent->GetInstanceID()));
    component->onDeactivate = nullptr;
}

TEST_F(GameObjectTest, AddComponentUncheckedRefusesASecondTransform)
{
    GameObject* gameObject = Root("Adder");
    core::string error;
    EXPECT_EQ(nullptr, AddComponentUnchecked(*gameObject, TypeOf<Transform>(), nullptr, nullptr, &error));
    EXPECT_STREQ("Can't add a Transform component because one is already added.", error.c_str());
    EXPECT_EQ(nullptr, AddComponentUnchecked(*gameObject, TypeOf<GameObject>(), nullptr, nullptr, &error));

    GameObject* bare = Object::Produce<GameObject>();
    Orrery::Component* transform = AddComponentUnchecked(*bare, TypeOf<Transform>(), nullptr, nullptr, &error);
    EXPECT_EQ(transform, bare->GetComponentPtrAtIndex(0));
    Orrery::Component* plain = AddComponentUnchecked(*bare, TypeOf<Orrery::Component>(), nullptr, nullptr, &error);
    EXPECT_EQ(plain, bare->GetComponentPtrAtIndex(1));
    EXPECT_EQ(transform, GetTransformFromComponentOrGameObject(plain));
    EXPECT_EQ(transform, GetTransformFromComponentOrGameObject(bare));
    EXPECT_EQ(nullptr, GetTransformFromComponentOrGameObject(nullptr));
    DestroyObjectHighLevel(bare);
}
} // namespace gameobject_tests

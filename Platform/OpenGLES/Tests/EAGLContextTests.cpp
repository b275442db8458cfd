/*
 * Checks context creation, share groups and the current context against real EGL contexts. Each
 * test declares the APIs it needs before creating anything, because none is creatable by default,
 * and the fixture withdraws that afterwards.
 */
#include <gtest/gtest.h>

#include "Platform/OpenGLES/EAGLContext.h"

#include <thread>

namespace eagl_context_tests
{
class EAGLContextTest : public testing::Test
{
protected:
    // Runs after a failed assertion too. The mask belongs to the process and the current context
    // to the thread, so either would otherwise carry over into the next test.
    void TearDown() override
    {
        EAGLContextSetCreatableAPIs(0);
        EAGLContext::setCurrentContext(nullptr);
    }
};

TEST_F(EAGLContextTest, CreatesOnlyDeclaredAPIs)
{
    struct Case
    {
        uint32_t creatable;
        int api;
        bool created;
    };
    // The masks must match bit for bit: declaring OpenGL ES 2 does not allow 3. The last three
    // rows set every bit, so only the range check can refuse them.
    const Case cases[] = {
        {0, kEAGLRenderingAPIOpenGLES2, false},
        {0, kEAGLRenderingAPIOpenGLES3, false},
        {EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2), kEAGLRenderingAPIOpenGLES2, true},
        {EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2), kEAGLRenderingAPIOpenGLES3, false},
        {EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3), kEAGLRenderingAPIOpenGLES3, true},
        {~0u, 0, false},  // no API
        {~0u, 4, false},  // Metal is no OpenGL ES API
        {~0u, -1, false}, // a hostile value must not shift out of range
    };
    for (const Case& c : cases)
    {
        EAGLContextSetCreatableAPIs(c.creatable);
        std::shared_ptr<EAGLContext> context = EAGLContext::initWithAPI(c.api);
        EXPECT_EQ(c.created, context != nullptr) << "api " << c.api << " mask " << c.creatable;
        if (context != nullptr)
        {
            EXPECT_EQ(c.api, int(context->API()));
        }
    }
}

TEST_F(EAGLContextTest, ShareGroupIsKeptOrStartedAnew)
{
    EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
    std::shared_ptr<EAGLContext> first = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3);
    ASSERT_NE(first, nullptr);
    // Passing the first context's group joins it, while the call below leaves the argument out and
    // so starts a group of its own.
    std::shared_ptr<EAGLContext> shared = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3, first->sharegroup());
    std::shared_ptr<EAGLContext> other = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3);
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(first->sharegroup(), shared->sharegroup());
    EXPECT_NE(first->sharegroup(), other->sharegroup());
}

TEST_F(EAGLContextTest, CurrentContextIsPerThreadAndKeptAlive)
{
    EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2));
    // Watches the context without keeping it alive. After the block below, the thread's current
    // pointer is the only owner.
    std::weak_ptr<EAGLContext> weak;
    {
        std::shared_ptr<EAGLContext> context = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
        weak = context;
        EXPECT_TRUE(EAGLContext::setCurrentContext(context));
    }
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(weak.lock().get(), EAGLContext::currentContext());
    // A non-null marker that is never dereferenced: it can become null only if the other thread
    // stores its result. The join makes that result ready to read.
    EAGLContext* onOtherThread = reinterpret_cast<EAGLContext*>(1);
    std::thread([&] { onOtherThread = EAGLContext::currentContext(); }).join();
    EXPECT_EQ(nullptr, onOtherThread);
    // Drops the last owner, so the context is destroyed here and the weak pointer expires.
    EAGLContext::setCurrentContext(nullptr);
    EXPECT_TRUE(weak.expired());
}
} // namespace eagl_context_tests

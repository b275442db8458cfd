// The framework stand-in itself: completion order and thread, manual
// completion, autorelease pools and libraries compiled from source text.
#include <gtest/gtest.h>

#include "Platform/Metal/Metal.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Each handler records its index and thread, so the order list shows both the completion order and
// that every handler ran. Waiting on the last buffer is enough, because completion in commit order
// means the other four have finished before it.
TEST(MetalStandInTest, CommandBuffersCompleteInCommitOrderOnTheQueuesThread)
{
    // Declared first so that it is destroyed last, after the references below have let go.
    NSAutoreleasePool pool;
    MTLRef<MTLDevice> device = MTLRef<MTLDevice>::Adopt(new MTLDevice(MTLDeviceAnswers()));
    MTLRef<MTLCommandQueue> queue = MTLRef<MTLCommandQueue>::Adopt(device->newCommandQueue());
    std::mutex lock;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::vector<MTLRef<MTLCommandBuffer>> buffers;
    for (int i = 0; i < 5; ++i)
    {
        MTLRef<MTLCommandBuffer> buffer = queue->commandBuffer();
        // The index is captured by value because the handler runs after the loop has moved on. The
        // lock and both vectors are captured by reference, so they must outlive the last handler.
        buffer->addCompletedHandler(
            [&, i](MTLCommandBuffer* done)
            {
                std::lock_guard<std::mutex> guard(lock);
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
                EXPECT_EQ(done->status(), MTLCommandBufferStatusCompleted);
            });
        buffers.push_back(buffer);
    }
    for (MTLRef<MTLCommandBuffer>& buffer : buffers)
        buffer->commit();
    buffers.back()->waitUntilCompleted();
    // The vectors were filled on another thread, so they are read under the same lock the handlers
    // take.
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (std::thread::id id : threads)
        EXPECT_NE(id, std::this_thread::get_id());
}

// Commits two buffers while completion is held back, then lets them go in two calls to show that
// the oldest goes first and that the returned count is the number really completed.
TEST(MetalStandInTest, ManualCompletionHoldsCommittedBuffersUntilReleasedOldestFirst)
{
    NSAutoreleasePool pool;
    MTLRef<MTLDevice> device = MTLRef<MTLDevice>::Adopt(new MTLDevice(MTLDeviceAnswers()));
    MTLRef<MTLCommandQueue> queue = MTLRef<MTLCommandQueue>::Adopt(device->newCommandQueue());
    // Switched on before the commits, so that neither buffer can complete by itself before the
    // checks below.
    MTLStandIn::SetManualCompletion(true);
    MTLRef<MTLCommandBuffer> first = queue->commandBuffer();
    MTLRef<MTLCommandBuffer> second = queue->commandBuffer();
    first->commit();
    second->commit();
    EXPECT_EQ(MTLStandIn::HeldCommandBufferCount(), 2);
    EXPECT_NE(first->status(), MTLCommandBufferStatusCompleted);
    EXPECT_EQ(MTLStandIn::CompleteHeldCommandBuffers(1), 1);
    EXPECT_EQ(first->status(), MTLCommandBufferStatusCompleted);
    EXPECT_NE(second->status(), MTLCommandBufferStatusCompleted);
    // Asking for more than is held is allowed: of the 5 requested only one is left, so the call
    // returns 1.
    EXPECT_EQ(MTLStandIn::CompleteHeldCommandBuffers(5), 1);
    EXPECT_EQ(second->status(), MTLCommandBufferStatusCompleted);
    // The switch is static and not tied to this device or queue, so it has to be set back or later
    // tests would find their buffers held.
    MTLStandIn::SetManualCompletion(false);
}

// The engine may let go of its queue while a committed buffer is still in
// flight; the buffer's completion then drops the queue on the queue's own thread.
TEST(MetalStandInTest, AQueueLastHeldByABufferInFlightEndsWhenTheBufferCompletes)
{
    NSAutoreleasePool pool;
    MTLRef<MTLDevice> device = MTLRef<MTLDevice>::Adopt(new MTLDevice(MTLDeviceAnswers()));
    MTLStandIn::SetManualCompletion(true);
    std::thread::id handlerThread;
    {
        // Drains at the end of this block, after the queue and buffer references declared below it
        // are gone. From then on nothing in the test keeps the queue alive, only the committed
        // buffer.
        NSAutoreleasePool inner;
        MTLRef<MTLCommandQueue> queue = MTLRef<MTLCommandQueue>::Adopt(device->newCommandQueue());
        MTLRef<MTLCommandBuffer> buffer = queue->commandBuffer();
        buffer->addCompletedHandler([&](MTLCommandBuffer*) { handlerThread = std::this_thread::get_id(); });
        buffer->commit();
    }
    EXPECT_EQ(MTLStandIn::HeldCommandBufferCount(), 1);
    EXPECT_EQ(MTLStandIn::CompleteHeldCommandBuffers(1), 1);
    // A default-constructed id stands for no thread, so this shows that the handler ran at all.
    // The next check shows that it did not run on the thread that asked for the completion.
    EXPECT_NE(handlerThread, std::thread::id());
    EXPECT_NE(handlerThread, std::this_thread::get_id());
    EXPECT_EQ(MTLStandIn::HeldCommandBufferCount(), 0);
    MTLStandIn::SetManualCompletion(false);

    // A queue made afterwards still completes its buffers.
    MTLRef<MTLCommandQueue> next = MTLRef<MTLCommandQueue>::Adopt(device->newCommandQueue());
    MTLRef<MTLCommandBuffer> buffer = next->commandBuffer();
    buffer->commit();
    buffer->waitUntilCompleted();
    EXPECT_EQ(buffer->status(), MTLCommandBufferStatusCompleted);
}

TEST(MetalStandInTest, AnAutoreleasedObjectLivesUntilItsPoolIsDrained)
{
    // The count covers objects from the whole process, so the checks compare with this starting
    // value instead of with fixed numbers.
    const int before = MTLObject::LiveObjectCount();
    {
        NSAutoreleasePool outer;
        MTLRef<MTLDevice> device = MTLRef<MTLDevice>::Adopt(new MTLDevice(MTLDeviceAnswers()));
        {
            NSAutoreleasePool inner;
            EXPECT_EQ(NSAutoreleasePool::OpenPoolCount(), 2);
            // A raw pointer holding one owned reference. autorelease() hands that reference to the
            // innermost open pool, so the test must not release the buffer itself.
            MTLBuffer* buffer = device->newBufferWithLength(16, 0);
            buffer->autorelease();
            // The two extra objects are the device and the buffer: autorelease alone has not ended
            // the buffer. After the inner block only the device remains, and after the outer block
            // neither does.
            EXPECT_EQ(MTLObject::LiveObjectCount(), before + 2);
        }
        EXPECT_EQ(MTLObject::LiveObjectCount(), before + 1) << "drained with the inner pool";
    }
    EXPECT_EQ(MTLObject::LiveObjectCount(), before);
}

TEST(MetalStandInTest, ALibraryHasTheFunctionsItsSourceDeclaresAndFailsOnAnError)
{
    NSAutoreleasePool pool;
    MTLRef<MTLDevice> device = MTLRef<MTLDevice>::Adopt(new MTLDevice(MTLDeviceAnswers()));
    MTLNSError error;
    MTLRef<MTLLibrary> library = MTLRef<MTLLibrary>::Adopt(
        device->newLibraryWithSource("vertex float4 vert() { return 0; }\n", MTLCompileOptions(), &error));
    // Stops the test here on failure, because the checks below call through the library.
    ASSERT_TRUE(library);
    EXPECT_TRUE(MTLRef<MTLFunction>::Adopt(library->newFunctionWithName("vert")));
    // A name the source does not declare gives a null function, which the adopted reference
    // reports as false.
    EXPECT_FALSE(MTLRef<MTLFunction>::Adopt(library->newFunctionWithName("frag")));

    MTLNSError failed;
    // The #error directive makes the compilation fail, and the failure has to leave a description
    // in the caller's error object.
    MTLRef<MTLLibrary> broken = MTLRef<MTLLibrary>::Adopt(
        device->newLibraryWithSource("#error nope\nvertex float4 vert() {}\n", MTLCompileOptions(), &failed));
    EXPECT_FALSE(failed.localizedDescription.empty());
}

// Records the same short render pass twice and reads the trace back. Each run writes four lines:
// encoder, draw, end of encoding and commit.
TEST(MetalStandInTest, TheCallTraceDescribesEachCallWithoutAddresses)
{
    NSAutoreleasePool pool;
    MTLRef<MTLDevice> device = MTLRef<MTLDevice>::Adopt(new MTLDevice(MTLDeviceAnswers()));
    MTLRef<MTLCommandQueue> queue = MTLRef<MTLCommandQueue>::Adopt(device->newCommandQueue());
    // The process id keeps copies of the test run side by side off each other's file.
    const std::string path = testing::TempDir() + "metal-call-trace-" + std::to_string(getpid()) + ".txt";
    ASSERT_TRUE(MTLStandIn::SetCallTraceFile(path));
    // Two runs on textures of their own describe the same.
    for (int run = 0; run < 2; ++run)
    {
        MTLTextureDescriptor desc = MTLTextureDescriptor::texture2DDescriptor(MTLPixelFormatBGRA8Unorm, 4, 2, false);
        desc.usage = 5;
        MTLRef<MTLTexture> target = MTLRef<MTLTexture>::Adopt(device->newTextureWithDescriptor(desc));
        target->setLabel("scene");
        MTLRenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        pass.colorAttachments[0].loadAction = MTLLoadActionClear;
        pass.colorAttachments[0].storeAction = MTLStoreActionStore;
        pass.colorAttachments[0].clearColor = MTLClearColor{1, 0, 0.5, 1};
        MTLRef<MTLCommandBuffer> commands = queue->commandBuffer();
        MTLRenderCommandEncoder* encoder = commands->renderCommandEncoderWithDescriptor(pass);
        // The arguments are start 3, count 6 and 2 instances, which the trace line shows as
        // start3, vertices6 and instances2.
        encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 3, 6, 2);
        encoder->endEncoding();
        commands->commit();
        commands->waitUntilCompleted();
    }
    ASSERT_TRUE(MTLStandIn::SetCallTraceFile(""));
    std::FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::vector<std::string> lines;
    char line[1024];
    // fgets keeps the newline, which is why the expected lines below end in one.
    while (std::fgets(line, sizeof(line), file) != nullptr)
        lines.emplace_back(line);
    std::fclose(file);
    std::remove(path.c_str());
    // Two runs of four lines make 8. This must be an ASSERT, because the checks below index into
    // the vector.
    ASSERT_EQ(lines.size(), 8u);
    // The values come from the descriptors above: 4x2 is the texture size, f80 the number of
    // MTLPixelFormatBGRA8Unorm, load2 is MTLLoadActionClear and store1 is MTLStoreActionStore.
    EXPECT_EQ(lines[0], "renderEncoder color0=4x2/f80/s1'scene' load2 store1 level0 slice0 clear(1,0,0.5,1)\n");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It leaves the viewport numbers unchecked.
    EXPECT_EQ(lines[1].rfind("draw primitive3 start3 vertices6 indices0/0 instances2 viewport(", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "endEncoding\n");
    EXPECT_EQ(lines[3], "commit\n");
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              std::vector<std::string>(lines.begin() + 4, lines.end()));
    // The folder does not exist, so the file cannot be opened and the call has to say so.
    EXPECT_FALSE(MTLStandIn::SetCallTraceFile(testing::TempDir() + "no-such-folder/trace.txt"));
}

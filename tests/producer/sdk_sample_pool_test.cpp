/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The sample allocator reuses its buffers: a steady stream of samples of
 * one size takes the same memory again instead of new memory each time,
 * a small request does not take a frame's buffer, and a sample still held
 * elsewhere keeps its own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "sdk_driver.h"

namespace {

class SdkSamplePool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sdk_.loaded()) << sdk_.error();
        ASSERT_GE(sdk_.factory()->Create(&producer::ISampleAllocator::kIid, reinterpret_cast<void**>(&allocator_)), 0);
    }
    void TearDown() override {
        if (allocator_ != nullptr) {
            allocator_->Release();
        }
    }
    producer::IMediaSample* Get(std::uint32_t size) {
        producer::IMediaSample* sample = nullptr;
        EXPECT_GE(allocator_->GetSample(size, &sample), 0);
        return sample;
    }

    sdk_driver::SdkLibrary sdk_;
    producer::ISampleAllocator* allocator_ = nullptr;
};

TEST_F(SdkSamplePool, AStreamOfSamplesReusesTheirBuffers) {
    struct StreamCase {
        std::uint32_t size;
        const char* what;
    };
    const StreamCase streams[] = {{1920u * 1080u * 4u, "1080p frames"}, {4096, "audio blocks"}, {1, "a byte"}};
    for (const StreamCase& stream : streams) {
        std::set<unsigned char*> buffers;
        for (int i = 0; i < 50; ++i) {
            producer::IMediaSample* sample = Get(stream.size);
            ASSERT_NE(sample, nullptr);
            buffers.insert(sample->GetBuffer());
            sample->Release();
        }
        EXPECT_EQ(buffers.size(), 1u) << stream.what;
    }
}

TEST_F(SdkSamplePool, ASmallRequestDoesNotTakeAFramesBufferNorOneStillHeld) {
    producer::IMediaSample* frame = Get(640 * 480 * 4);
    unsigned char* frame_buffer = frame->GetBuffer();
    frame->Release();
    producer::IMediaSample* block = Get(4096);
    EXPECT_NE(block->GetBuffer(), frame_buffer) << "a 4 kB block in a 1.2 MB buffer";
    // Samples held at once each have a buffer of their own.
    std::vector<producer::IMediaSample*> held;
    std::set<unsigned char*> buffers;
    for (int i = 0; i < 40; ++i) {
        held.push_back(Get(4096));
        buffers.insert(held.back()->GetBuffer());
    }
    EXPECT_EQ(buffers.size(), held.size());
    EXPECT_EQ(buffers.count(block->GetBuffer()), 0u);
    for (producer::IMediaSample* sample : held) {
        sample->Release();
    }
    block->Release();
    // A sample may outlive its allocator: its buffer goes back with it.
    producer::IMediaSample* last = Get(4096);
    allocator_->Release();
    allocator_ = nullptr;
    last->GetBuffer()[4095] = 1;
    last->Release();
}

}  // namespace

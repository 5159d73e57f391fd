// The one chunked copy: the bytes arrive whole, in chunks of the copy
// buffer's size, and a short read or a short write stops the copy and says
// which side failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/stream_copy.h"
#include "damaged_stream.h"

namespace {

constexpr uint64_t kChunk = core::kCopyChunkSize;

// A target that takes up to room bytes and then writes short, as a full disc does.
class TargetStream : public core::Stream {
public:
    explicit TargetStream(uint64_t room) : room_(room) {}
    uint64_t Read(void*, uint64_t) override { return 0; }
    uint64_t Write(const void* source, uint64_t count) override {
        const uint64_t n = std::min<uint64_t>(count, room_ - bytes.size());
        bytes.append(static_cast<const char*>(source), size_t(n));
        return n;
    }
    bool Seek(int64_t, int) override { return false; }
    uint64_t Tell() override { return bytes.size(); }
    uint64_t GetSize() override { return bytes.size(); }

    std::string bytes;

private:
    uint64_t room_;
};

std::string Pattern(uint64_t size) {
    std::string bytes(size_t(size), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

TEST(StreamCopy, ChunksAndFailures) {
    constexpr uint64_t kAll = ~uint64_t(0);
    static const struct {
        uint64_t size;
        uint64_t readableTo;  // reads fail from here on
        uint64_t room;        // the target takes this much
        core::CopyOutcome outcome;
        std::vector<uint64_t> chunks;  // reported after each chunk written
    } kCases[] = {
        {0, kAll, kAll, core::CopyOutcome::kComplete, {}},
        {1, kAll, kAll, core::CopyOutcome::kComplete, {1}},
        {kChunk, kAll, kAll, core::CopyOutcome::kComplete, {kChunk}},
        {kChunk + 1, kAll, kAll, core::CopyOutcome::kComplete, {kChunk, 1}},
        {2 * kChunk + 5, kAll, kAll, core::CopyOutcome::kComplete, {kChunk, kChunk, 5}},
        // a source cut short in its second chunk: the first one is written, nothing after
        {2 * kChunk, kChunk + 10, kAll, core::CopyOutcome::kReadFailed, {kChunk}},
        {100, 0, kAll, core::CopyOutcome::kReadFailed, {}},
        // a full disc in the second chunk
        {2 * kChunk, kAll, kChunk + 10, core::CopyOutcome::kWriteFailed, {kChunk}},
        {100, kAll, 99, core::CopyOutcome::kWriteFailed, {}},
    };
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const auto& c = kCases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        const std::string bytes = Pattern(c.size);
        testutil::DamagedStream source(bytes, c.readableTo);
        TargetStream target(c.room);
        std::vector<uint64_t> chunks;
        uint64_t lastRemaining = 0xdeadbeef;
        const core::CopyOutcome outcome = core::CopyInChunks(source, target, [&](uint64_t chunk, uint64_t remaining) {
            chunks.push_back(chunk);
            lastRemaining = remaining;
        });
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(chunks, c.chunks);
        if (outcome == core::CopyOutcome::kComplete) {
            EXPECT_TRUE(target.bytes == bytes);
            EXPECT_EQ(lastRemaining, chunks.empty() ? 0xdeadbeef : 0u);
        } else {
            EXPECT_TRUE(bytes.compare(0, target.bytes.size(), target.bytes) == 0);
        }
    }
}

TEST(StreamCopy, WithoutObserver) {
    const std::string bytes = Pattern(kChunk + 3);
    testutil::DamagedStream source(bytes, ~uint64_t(0));
    TargetStream target(~uint64_t(0));
    EXPECT_EQ(core::CopyInChunks(source, target), core::CopyOutcome::kComplete);
    EXPECT_TRUE(target.bytes == bytes);
}

}  // namespace

/*
 * Copies the source's bytes to the target through one static buffer, one chunk at a time, calling
 * the optional callback after each chunk.
 */
#include "core/stream_copy.h"

#include <vector>

namespace core {

CopyOutcome CopyInChunks(Stream& source, Stream& target, const ChunkCopied& copied) {
    static std::vector<uint8_t> buffer(kCopyChunkSize);
    uint64_t remaining = source.GetSize();
    while (remaining > 0) {
        // A 5,000,000-byte source gives chunks of 2,097,152, 2,097,152 and 805,696, with remaining
        // reported as 2,902,848, 805,696 and 0.
        const uint64_t chunk = remaining < kCopyChunkSize ? remaining : kCopyChunkSize;
        if (source.Read(buffer.data(), chunk) != chunk) return CopyOutcome::kReadFailed;
        if (target.Write(buffer.data(), chunk) != chunk) return CopyOutcome::kWriteFailed;
        remaining -= chunk;
        if (copied) copied(chunk, remaining);
    }
    return CopyOutcome::kComplete;
}

}  // namespace core

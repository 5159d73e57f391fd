// The one chunked copy from stream to stream: the install's file copies and
// the menu's copy action. Opening, closing and what becomes of a failed
// target stay with the caller, which knows where the bytes go.
#pragma once

#include <cstdint>
#include <functional>

#include "core/stream.h"

namespace core {

// The copy buffer: 2,097,152 bytes, allocated on first use and shared by
// every copy (they run one at a time, on the thread that shows the menu or
// the wizard).
inline constexpr uint32_t kCopyChunkSize = 2097152;

enum class CopyOutcome { kComplete, kReadFailed, kWriteFailed };

// Called after each chunk that was written: its size and the bytes still to
// come. The wizard moves its bar and handles its messages here.
using ChunkCopied = std::function<void(uint64_t chunk, uint64_t remaining)>;

// Copies the source's GetSize() bytes from its position in chunks of
// kCopyChunkSize. A short read or write stops the copy: a damaged package
// entry or a full disc is a failed copy, never a shorter file.
CopyOutcome CopyInChunks(Stream& source, Stream& target, const ChunkCopied& copied = nullptr);

}  // namespace core

#include "core/package.h"

#include <bzlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/lzss.h"
#include "core/os/file_stream.h"
#include "core/os/thread.h"
#include "core/text.h"

namespace core {

namespace {

constexpr uint32_t kSequentialScan = 0x08000000;  // FILE_FLAG_SEQUENTIAL_SCAN
// How far a stream decodes ahead: a little more than the installer copies
// per read, so that the workers fill the next piece while it writes one.
constexpr uint32_t kAheadBytes = 4u << 20;
constexpr uint32_t kMaxAheadSlots = 64;
constexpr unsigned kAutomaticThreads = ~0u;

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

// ---------------------------------------------------------------------------
// bzip2 work memory

BzipWorkMemory::~BzipWorkMemory() {
    for (Block& b : blocks_) std::free(b.bytes);
}

// Called from C: a shortage is a null the library reports, never an exception.
void* BzipWorkMemory::Alloc(void* self, int items, int size) {
    auto* m = static_cast<BzipWorkMemory*>(self);
    if (items < 0 || size < 0) return nullptr;
    size_t want = size_t(items) * size_t(size);
    for (Block& b : m->blocks_)
        if (b.bytes && !b.used && b.size == want) {
            b.used = true;
            return b.bytes;
        }
    Block* entry = nullptr;
    for (Block& b : m->blocks_)
        if (!b.bytes) {
            entry = &b;
            break;
        }
    for (Block* b = m->blocks_; !entry && b != m->blocks_ + kMaxBlocks; ++b)
        if (!b->used) {
            std::free(b->bytes);
            *b = Block();
            entry = b;
        }
    if (!entry) return nullptr;
    void* bytes = std::malloc(want ? want : 1);
    if (bytes) *entry = {bytes, want, true};
    return bytes;
}

void BzipWorkMemory::Free(void* self, void* block) {
    auto* m = static_cast<BzipWorkMemory*>(self);
    for (Block& b : m->blocks_)
        if (b.bytes == block) {
            b.used = false;
            return;
        }
}

// ---------------------------------------------------------------------------
// Chunk decoding

uint32_t ChunkDecoder::Decode(const uint8_t* stored, uint32_t length, uint8_t* plain, uint32_t capacity) {
    if (length < 4) return 0;
    uint32_t first = U32(stored);
    if (first == kBzip2ChunkMark) return DecodeBzip2(stored, length, plain, capacity);
    // A count that claims more code bytes than the chunk holds decodes what is there.
    uint32_t codes = std::min(first, length - 4);
    return uint32_t(lzss::Decode(stored + 4, codes, plain, capacity));
}

uint32_t ChunkDecoder::DecodeBzip2(const uint8_t* stored, uint32_t length, uint8_t* plain, uint32_t capacity) {
    if (length < kBzip2ChunkHeader) return 0;
    uint32_t room = std::min(U32(stored + 4), capacity);
    uint32_t packed = std::min(U32(stored + 8), length - kBzip2ChunkHeader);

    bz_stream s;
    std::memset(&s, 0, sizeof s);
    s.bzalloc = BzipWorkMemory::Alloc;
    s.bzfree = BzipWorkMemory::Free;
    s.opaque = &memory_;
    if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) return 0;
    s.next_in = const_cast<char*>(reinterpret_cast<const char*>(stored + kBzip2ChunkHeader));
    s.avail_in = packed;
    s.next_out = reinterpret_cast<char*>(plain);
    s.avail_out = room;
    int rc = BZ2_bzDecompress(&s);
    uint32_t produced = room - s.avail_out;
    BZ2_bzDecompressEnd(&s);
    if (rc == BZ_STREAM_END) return produced;
    // A stream that holds more than the chunk's room is cut there, as LZSS is;
    // any other outcome (damaged or truncated stream) gives nothing.
    if (rc == BZ_OK && room > 0 && s.avail_out == 0) return produced;
    return 0;
}

// ---------------------------------------------------------------------------
// Package

namespace detail {

struct PackageState;
struct AheadWindow;

// A chunk a stream will read: queued, being decoded, or ready in plain.
struct AheadSlot {
    enum State : uint8_t { kFree, kQueued, kBusy, kDone };
    uint32_t chunk = 0;
    uint32_t produced = 0;
    State state = kFree;
    uint8_t* plain = nullptr;  // a block, from the pool's spares
    AheadWindow* window = nullptr;
    AheadSlot* next = nullptr;  // in the pool's queue
};

// The chunks first .. first + count - 1 of one stream's entry, chunk c in
// slot c % count. Slot states and outstanding change under the pool's lock.
struct AheadWindow {
    const PackageEntry* entry = nullptr;
    uint32_t rows = 0;  // chunks that hold bytes of the entry
    uint32_t first = 0;
    uint32_t count = 0;
    bool started = false;
    unsigned outstanding = 0;  // slots queued or busy
    std::unique_ptr<AheadSlot[]> slots;
};

// Reads count stored bytes at a package offset through handle, which stands
// at *position (UINT64_MAX: unknown), skipping needless seeks.
uint32_t ReadStored(Stream& handle, uint64_t* position, uint64_t at, void* destination, uint32_t count) {
    if (*position != at) {
        if (!handle.Seek(int64_t(at), kSeekBegin)) {
            *position = UINT64_MAX;
            return 0;
        }
        *position = at;
    }
    uint32_t got = uint32_t(handle.Read(destination, count));
    *position += got;
    return got;
}

// The package's decode-ahead threads, each with its own file handle, decoder
// and buffer, taking chunks in the order the streams queue them. Events are
// set only for a thread that waits: under Wine each one is a trip to the
// server, and a thread that blocks waits for the scheduler as well.
class DecodePool {
public:
    explicit DecodePool(const PackageState& package) : package_(package) {}
    ~DecodePool();
    DecodePool(const DecodePool&) = delete;
    DecodePool& operator=(const DecodePool&) = delete;

    // False when no thread could be started (or none opened the package).
    bool Start(unsigned threads);
    // A block-sized buffer, or null when memory is short.
    uint8_t* TakeBuffer();
    void GiveBack(uint8_t* buffer);
    void Queue(AheadSlot& slot, uint32_t chunk);
    // Takes the slot back from the queue when no worker has started it, so
    // that the stream decodes it itself rather than wait: true when it did.
    bool Claim(AheadSlot& slot);
    // The window's first queued slot, taken back as by Claim; null if none.
    AheadSlot* ClaimAny(AheadWindow& window);
    void Finish(AheadSlot& slot, uint32_t produced);
    bool IsDone(AheadSlot& slot);
    void Wait(AheadSlot& slot);
    // Takes the window's slots out of the queue and waits for those being
    // decoded; afterwards no worker touches the window.
    void Withdraw(AheadWindow& window);

private:
    struct Worker {
        DecodePool* pool = nullptr;
        std::unique_ptr<Stream> handle;
        std::unique_ptr<uint8_t[]> compressed;
        ChunkDecoder decoder;
        os::Thread thread;
    };
    struct Spare {
        Spare* next;
    };
    static void Run(void* worker);
    void Work(Worker& worker);
    // Unlinks the queued slot that follows previous (the head when null).
    AheadSlot* Unlink(AheadSlot* previous);

    const PackageState& package_;
    os::Mutex mutex_;
    os::Semaphore work_;  // one release per idle worker woken for a job (or for the stop)
    AheadSlot* head_ = nullptr;
    AheadSlot* tail_ = nullptr;
    unsigned idle_ = 0;  // workers waiting for work_ that no Release is on its way to
    bool stop_ = false;
    std::unique_ptr<Worker> workers_[kMaxAheadThreads];
    unsigned started_ = 0;
    Spare* spares_ = nullptr;  // buffers of windows that ended, linked through their first bytes
    // Set when a slot is finished while the reading thread waits. The streams
    // of a package are read on one thread, so one event serves them all, and
    // a stream costs no event of its own (under Wine, two server calls).
    os::Event done_;
    bool waiting_ = false;
};

struct PackageState {
    std::string path;
    uint64_t base = 0;
    const uint8_t* memory = nullptr;
    size_t memorySize = 0;

    uint32_t blockSize = 0;
    uint8_t method = 0;
    uint32_t reserved = 0;
    uint64_t totalSize = 0;
    uint64_t totalStored = 0;
    std::vector<PackageEntry> entries;
    std::string scanStop;

    // Shared by every stream of the package (single-threaded, not locked).
    std::unique_ptr<uint8_t[]> compressed;  // B + B/2
    std::unique_ptr<uint8_t[]> plain;       // B
    ChunkDecoder decoder;
    PackageStream* lastReader = nullptr;

    unsigned aheadThreads = kAutomaticThreads;
    std::unique_ptr<DecodePool> pool;  // made for the first stream that decodes ahead
    bool poolFailed = false;
    // The entry after one whose last chunks are queued, decoded before it is
    // asked for: an install copies in package order, and a file of a chunk
    // or two gives a window of its own no time to get ahead.
    std::unique_ptr<AheadWindow> guess;

    ~PackageState() { DropGuess(); }

    uint32_t CompressedCapacity() const { return blockSize + blockSize / 2; }

    bool DecodesAhead() const {
        // LZSS decodes faster than another thread can be handed the work.
        return aheadThreads != 0 && method == kMethodBzip2 && blockSize <= kMaxAheadBlockSize && !poolFailed;
    }
    DecodePool* Pool() {
        if (!pool && !poolFailed) {
            unsigned threads = aheadThreads == kAutomaticThreads ? os::ProcessorCount() : aheadThreads;
            pool.reset(new (std::nothrow) DecodePool(*this));
            if (!pool || !pool->Start(std::min(threads, kMaxAheadThreads))) {
                pool.reset();
                poolFailed = true;
            }
        }
        return pool.get();
    }

    std::unique_ptr<Stream> OpenHandle() const {
        if (memory) return std::make_unique<ResourceStream>(memory, memorySize);
        return FileStream::Open(path.c_str(), FileOpenMode::Read, kSequentialScan);
    }

    // A window over entry with its buffers, not yet started; null when the
    // entry holds no chunk or memory is short.
    std::unique_ptr<AheadWindow> MakeWindow(const PackageEntry& entry);
    void EndWindow(std::unique_ptr<AheadWindow>& window);
    // Starts the window at chunk index: what it had queued is dropped.
    void StartWindow(AheadWindow& window, uint32_t index);
    void DropGuess() { EndWindow(guess); }
    void Guess(size_t index);
};

// Reads chunk row into plain (one block) through handle (standing at
// *position), with compressed (CompressedCapacity bytes) for the stored
// bytes; returns how many bytes it produced. A plain chunk longer than a
// block is cut at the block; a compressed chunk longer than the buffer
// produces nothing.
uint32_t LoadChunkBytes(const PackageState& st, const ChunkRow& row, Stream& handle, uint64_t* position,
                        ChunkDecoder& decoder, uint8_t* compressed, uint8_t* plain) {
    uint32_t length = row.stored & ~kStoredPlain;
    uint64_t at = st.base + row.offset;
    if (st.method == kMethodNone || (row.stored & kStoredPlain))
        return ReadStored(handle, position, at, plain, std::min(length, st.blockSize));
    if (length > st.CompressedCapacity()) return 0;
    uint32_t got = ReadStored(handle, position, at, compressed, length);
    return decoder.Decode(compressed, got, plain, st.blockSize);
}

std::unique_ptr<AheadWindow> PackageState::MakeWindow(const PackageEntry& entry) {
    const size_t rows = std::min<size_t>(entry.chunks.size(), (uint64_t(entry.size) + blockSize - 1) / blockSize);
    if (rows == 0 || !Pool()) return nullptr;
    const uint32_t count = uint32_t(std::min<size_t>(rows, std::clamp<uint32_t>(kAheadBytes / blockSize, 2, kMaxAheadSlots)));
    std::unique_ptr<AheadWindow> window(new (std::nothrow) AheadWindow);
    if (!window) return nullptr;
    window->slots.reset(new (std::nothrow) AheadSlot[count]);
    if (!window->slots) return nullptr;
    window->entry = &entry;
    window->rows = uint32_t(rows);
    for (uint32_t i = 0; i < count; ++i) {
        AheadSlot& slot = window->slots[i];
        slot.window = window.get();
        if (!(slot.plain = pool->TakeBuffer())) {  // short of memory: read on the caller's thread
            EndWindow(window);
            return nullptr;
        }
        window->count = i + 1;
    }
    return window;
}

void PackageState::EndWindow(std::unique_ptr<AheadWindow>& window) {
    if (!window) return;
    pool->Withdraw(*window);
    for (uint32_t i = 0; i < window->count; ++i) pool->GiveBack(window->slots[i].plain);
    window.reset();
}

void PackageState::StartWindow(AheadWindow& window, uint32_t index) {
    pool->Withdraw(window);
    window.started = true;
    window.first = index;
    for (uint32_t c = index; c - index < window.count && c < window.rows; ++c)
        pool->Queue(window.slots[c % window.count], c);
}

void PackageState::Guess(size_t index) {
    if (index >= entries.size() || (guess && guess->entry == &entries[index])) return;
    DropGuess();
    guess = MakeWindow(entries[index]);
    if (guess) StartWindow(*guess, 0);
}

DecodePool::~DecodePool() {
    mutex_.Lock();
    stop_ = true;
    mutex_.Unlock();
    for (unsigned i = 0; i < started_; ++i) work_.Release();
    for (unsigned i = 0; i < started_; ++i) workers_[i]->thread.Join();
    while (Spare* spare = spares_) {
        spares_ = spare->next;
        delete[] reinterpret_cast<uint8_t*>(spare);
    }
}

bool DecodePool::Start(unsigned threads) {
    if (!work_.Valid() || !done_.Valid()) return false;
    for (unsigned i = 0; i < threads && i < kMaxAheadThreads; ++i) {
        Worker* worker = new (std::nothrow) Worker;
        if (!worker) break;
        workers_[started_].reset(worker);
        worker->pool = this;
        worker->handle = package_.OpenHandle();
        worker->compressed.reset(new (std::nothrow) uint8_t[package_.CompressedCapacity()]);
        if (!worker->handle || !worker->compressed || !worker->thread.Start(Run, worker)) {
            workers_[started_].reset();
            break;
        }
        ++started_;
    }
    return started_ > 0;
}

uint8_t* DecodePool::TakeBuffer() {
    {
        os::MutexLock lock(mutex_);
        if (Spare* spare = spares_) {
            spares_ = spare->next;
            return reinterpret_cast<uint8_t*>(spare);
        }
    }
    // At least a pointer's room, for the spare list.
    return new (std::nothrow) uint8_t[std::max<size_t>(package_.blockSize, sizeof(Spare))];
}

void DecodePool::GiveBack(uint8_t* buffer) {
    if (!buffer) return;
    os::MutexLock lock(mutex_);
    auto* spare = reinterpret_cast<Spare*>(buffer);
    spare->next = spares_;
    spares_ = spare;
}

AheadSlot* DecodePool::Unlink(AheadSlot* previous) {
    AheadSlot* slot = previous ? previous->next : head_;
    (previous ? previous->next : head_) = slot->next;
    if (tail_ == slot) tail_ = previous;
    slot->next = nullptr;
    return slot;
}

void DecodePool::Queue(AheadSlot& slot, uint32_t chunk) {
    bool wake = false;
    {
        os::MutexLock lock(mutex_);
        slot.chunk = chunk;
        slot.state = AheadSlot::kQueued;
        ++slot.window->outstanding;
        slot.next = nullptr;
        (tail_ ? tail_->next : head_) = &slot;
        tail_ = &slot;
        if (idle_ > 0) {
            --idle_;
            wake = true;
        }
    }
    if (wake) work_.Release();
}

bool DecodePool::Claim(AheadSlot& slot) {
    os::MutexLock lock(mutex_);
    if (slot.state != AheadSlot::kQueued) return false;
    AheadSlot* previous = nullptr;
    while ((previous ? previous->next : head_) != &slot) previous = previous ? previous->next : head_;
    Unlink(previous)->state = AheadSlot::kBusy;
    return true;
}

AheadSlot* DecodePool::ClaimAny(AheadWindow& window) {
    os::MutexLock lock(mutex_);
    AheadSlot* previous = nullptr;
    for (AheadSlot* slot = head_; slot; previous = slot, slot = slot->next)
        if (slot->window == &window) {
            Unlink(previous)->state = AheadSlot::kBusy;
            return slot;
        }
    return nullptr;
}

void DecodePool::Finish(AheadSlot& slot, uint32_t produced) {
    os::MutexLock lock(mutex_);
    AheadWindow& window = *slot.window;
    slot.produced = produced;
    slot.state = AheadSlot::kDone;
    --window.outstanding;
    if (waiting_) {
        waiting_ = false;
        done_.Set();
    }
}

bool DecodePool::IsDone(AheadSlot& slot) {
    os::MutexLock lock(mutex_);
    return slot.state == AheadSlot::kDone;
}

void DecodePool::Wait(AheadSlot& slot) {
    mutex_.Lock();
    while (slot.state == AheadSlot::kQueued || slot.state == AheadSlot::kBusy) {
        waiting_ = true;
        mutex_.Unlock();
        done_.Wait();
        mutex_.Lock();
    }
    mutex_.Unlock();
}

void DecodePool::Withdraw(AheadWindow& window) {
    mutex_.Lock();
    AheadSlot* previous = nullptr;
    for (AheadSlot* slot = head_; slot;) {
        AheadSlot* next = slot->next;
        if (slot->window == &window) {
            Unlink(previous)->state = AheadSlot::kFree;
            --window.outstanding;
        } else {
            previous = slot;
        }
        slot = next;
    }
    while (window.outstanding > 0) {
        waiting_ = true;
        mutex_.Unlock();
        done_.Wait();
        mutex_.Lock();
    }
    for (uint32_t i = 0; i < window.count; ++i) window.slots[i].state = AheadSlot::kFree;
    mutex_.Unlock();
}

void DecodePool::Run(void* worker) {
    auto* w = static_cast<Worker*>(worker);
    w->pool->Work(*w);
}

void DecodePool::Work(Worker& worker) {
    uint64_t position = UINT64_MAX;
    mutex_.Lock();
    for (;;) {
        while (!head_ && !stop_) {
            ++idle_;
            mutex_.Unlock();
            work_.Wait();
            mutex_.Lock();
        }
        if (stop_) break;
        AheadSlot* slot = Unlink(nullptr);
        if (head_ && idle_ > 0) {  // more work than woken workers
            --idle_;
            work_.Release();
        }
        slot->state = AheadSlot::kBusy;
        const ChunkRow row = slot->window->entry->chunks[slot->chunk];
        mutex_.Unlock();
        // Decoding throws nothing: the bzip2 work memory reports a shortage as a failed chunk.
        Finish(*slot, LoadChunkBytes(package_, row, *worker.handle, &position, worker.decoder,
                                     worker.compressed.get(), slot->plain));
        mutex_.Lock();
    }
    mutex_.Unlock();
}

}  // namespace detail

namespace {

// Reads count bytes at position pos of the package; returns how many arrived.
uint64_t ReadAt(Stream& s, uint64_t base, uint64_t pos, void* destination, uint64_t count) {
    if (!s.Seek(int64_t(base + pos), kSeekBegin)) return 0;
    return s.Read(destination, count);
}

std::string At(uint64_t pos) { return " at offset " + std::to_string(pos); }

// Reads the header and the directory into state; false when this is no package.
bool Scan(detail::PackageState& st) {
    std::unique_ptr<Stream> file = st.OpenHandle();
    if (!file) return false;
    uint64_t physical = file->GetSize();
    if (st.base > physical) return false;
    const uint64_t end = physical - st.base;

    uint8_t header[kPackageHeaderSize];
    if (ReadAt(*file, st.base, 0, header, sizeof header) != sizeof header) return false;
    if (std::memcmp(header, kPackageMagic, sizeof kPackageMagic) != 0) return false;
    st.blockSize = U32(header + 8);
    st.method = header[12];
    st.reserved = U32(header + 13);
    if (st.blockSize == 0 || st.blockSize > kMaxBlockSize) return false;
    // Not value-initialised: a package that is only listed never touches them.
    st.compressed.reset(new uint8_t[st.CompressedCapacity()]);
    st.plain.reset(new uint8_t[st.blockSize]);

    uint64_t pos = kPackageHeaderSize;
    for (;;) {
        if (pos == end) break;
        uint8_t lead[8];
        if (pos + sizeof lead > end || ReadAt(*file, st.base, pos, lead, sizeof lead) != sizeof lead) {
            st.scanStop = std::to_string(end - pos) + " stray bytes" + At(pos);
            break;
        }
        if (std::memcmp(lead, "<CL>", 4) != 0) {
            st.scanStop = "no entry mark" + At(pos);
            break;
        }
        const uint64_t mark = pos + 8 + U32(lead + 4);
        uint8_t block[kEntryBlockSize] = {};
        if (mark + kEntryBlockSize > end || ReadAt(*file, st.base, mark, block, sizeof block) != sizeof block ||
            std::memcmp(block, "<FH>", 4) != 0) {
            st.scanStop = "no entry header" + At(mark);
            break;
        }
        PackageEntry e;
        e.headerMark = mark;
        e.size = U32(block + 4);
        e.reserved = U32(block + 8);
        e.storedSize = U32(block + 12);
        const uint32_t count = U32(block + 16);
        const uint32_t nameLength = uint32_t(block[20]) | uint32_t(block[21]) << 8;
        const bool deleted = block[22] != 0;
        for (int i = 0; i < 6; ++i) e.reservedWords[i] = U32(block + 23 + 4 * i);

        // The tail is checked against the file before anything is allocated
        // for it, so an absurd count or name length cannot ask for much memory.
        const uint64_t tail = mark + kEntryBlockSize;
        const uint64_t next = tail + nameLength + 8 * uint64_t(count);
        if (next > end) {
            st.scanStop = "name and chunk table of the entry" + At(mark) + " run past the end of the file";
            break;
        }
        if (deleted) {
            pos = next;
            continue;
        }
        // A chunk count other than ceil(size / B) is the entry's own damage:
        // its tail is where the header says, so the scan goes on to the
        // entries after it. Reading it stops at its last chunk row and
        // never reads a row beyond the size.
        std::vector<uint8_t> raw(nameLength + 8 * size_t(count));
        if (!raw.empty() && ReadAt(*file, st.base, tail, raw.data(), raw.size()) != raw.size()) {
            st.scanStop = "entry" + At(mark) + " cannot be read";
            break;
        }
        const char* name = reinterpret_cast<const char*>(raw.data());
        if (nameLength) e.name.assign(name, strnlen(name, nameLength));
        e.chunks.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* row = raw.data() + nameLength + 8 * size_t(i);
            e.chunks[i] = {U32(row), U32(row + 4)};
        }
        st.totalSize += e.size;
        st.totalStored += e.storedSize;
        st.entries.push_back(std::move(e));
        pos = next;
    }
    return true;
}

}  // namespace

namespace {
unsigned gDecodeAheadDefault = kAutomaticThreads;
}

PackageFile::PackageFile() : aheadThreads_(gDecodeAheadDefault) {}

void PackageFile::SetDecodeAheadDefault(unsigned threads) { gDecodeAheadDefault = threads; }
PackageFile::~PackageFile() = default;

bool PackageFile::Open(const std::string& path, uint64_t baseOffset) {
    auto st = std::make_shared<detail::PackageState>();
    st->path = path;
    st->base = baseOffset;
    st->aheadThreads = aheadThreads_;
    if (!Scan(*st)) return false;
    state_ = std::move(st);
    return true;
}

bool PackageFile::OpenMemory(const uint8_t* bytes, size_t size) {
    auto st = std::make_shared<detail::PackageState>();
    st->memory = bytes ? bytes : reinterpret_cast<const uint8_t*>("");
    st->memorySize = bytes ? size : 0;
    st->aheadThreads = aheadThreads_;
    if (!Scan(*st)) return false;
    state_ = std::move(st);
    return true;
}

void PackageFile::Close() { state_.reset(); }

void PackageFile::SetDecodeAhead(unsigned threads) {
    aheadThreads_ = threads;
    if (state_) state_->aheadThreads = threads;
}

std::unique_ptr<PackageStream> PackageFile::FindEntry(std::string_view name) {
    if (!state_) return nullptr;
    for (size_t i = 0; i < state_->entries.size(); ++i)
        if (EqualsNoCase(state_->entries[i].name, name)) return OpenEntry(i);
    return nullptr;
}

std::unique_ptr<PackageStream> PackageFile::OpenEntry(size_t index) {
    if (!state_ || index >= state_->entries.size()) return nullptr;
    std::unique_ptr<Stream> handle = state_->OpenHandle();
    if (!handle) return nullptr;
    const bool ahead = state_->DecodesAhead();
    auto stream = std::make_unique<PackageStream>(state_, &state_->entries[index], std::move(handle), ahead);
    if (ahead && state_->guess && state_->guess->entry == &state_->entries[index]) {
        stream->decodeAhead_ = false;
        stream->ahead_ = std::move(state_->guess);  // decoded already, or under way
    }
    return stream;
}

namespace {
const std::vector<PackageEntry> kNoEntries;
const std::string kNoText;
}  // namespace

const std::vector<PackageEntry>& PackageFile::Entries() const { return state_ ? state_->entries : kNoEntries; }
uint32_t PackageFile::BlockSize() const { return state_ ? state_->blockSize : 0; }
uint8_t PackageFile::Method() const { return state_ ? state_->method : 0; }
uint32_t PackageFile::Reserved() const { return state_ ? state_->reserved : 0; }
uint64_t PackageFile::TotalSize() const { return state_ ? state_->totalSize : 0; }
uint64_t PackageFile::TotalStoredSize() const { return state_ ? state_->totalStored : 0; }
const std::string& PackageFile::ScanStop() const { return state_ ? state_->scanStop : kNoText; }

// ---------------------------------------------------------------------------
// Stream

PackageStream::PackageStream(std::shared_ptr<detail::PackageState> package, const PackageEntry* entry,
                             std::unique_ptr<Stream> handle, bool decodeAhead)
    : package_(std::move(package)), entry_(entry), handle_(std::move(handle)), decodeAhead_(decodeAhead) {}

PackageStream::~PackageStream() { Close(); }

bool PackageStream::Close() {
    package_->EndWindow(ahead_);
    decodeAhead_ = false;
    bool ok = !handle_ || handle_->Close();
    handle_.reset();
    if (package_->lastReader == this) package_->lastReader = nullptr;
    return ok;
}

bool PackageStream::Seek(int64_t offset, int origin) {
    if (origin == kSeekCurrent)
        offset += position_;
    else if (origin == kSeekEnd)
        offset += entry_->size;
    position_ = uint32_t(offset);
    return true;
}

uint32_t PackageStream::ChunkLength(uint32_t index) const {
    uint64_t start = uint64_t(index) * package_->blockSize;
    return uint32_t(std::min<uint64_t>(package_->blockSize, entry_->size - start));
}

uint32_t PackageStream::ReadAt(uint64_t offset, void* destination, uint32_t count) {
    return detail::ReadStored(*handle_, &handlePosition_, package_->base + offset, destination, count);
}

uint32_t PackageStream::LoadChunk(uint32_t index) {
    detail::PackageState& st = *package_;
    uint32_t produced = detail::LoadChunkBytes(st, entry_->chunks[index], *handle_, &handlePosition_, st.decoder,
                                               st.compressed.get(), st.plain.get());
    loadedChunk_ = index;
    loadedLength_ = produced;
    st.lastReader = this;
    return produced;
}

const uint8_t* PackageStream::AheadChunk(uint32_t index, uint32_t* produced) {
    detail::DecodePool& pool = *package_->pool;
    detail::AheadWindow& w = *ahead_;
    const uint32_t K = w.count;
    if (!w.started || index < w.first || index - w.first >= K) {
        // The first read, or one away from the window: it starts again here.
        package_->StartWindow(w, index);
    } else {
        // The slots of the chunks passed take the chunks after the window.
        for (uint32_t c = w.first; c < index; ++c) {
            detail::AheadSlot& slot = w.slots[c % K];
            if (pool.Claim(slot))
                pool.Finish(slot, 0);  // skipped before anyone decoded it
            else
                pool.Wait(slot);
            if (c + K < w.rows) pool.Queue(slot, c + K);
        }
        w.first = index;
    }
    // Once the rest of this entry is queued, the next one's turn comes.
    if (w.first + uint64_t(K) >= w.rows) package_->Guess(size_t(entry_ - package_->entries.data()) + 1);
    detail::AheadSlot& slot = w.slots[index % K];
    detail::PackageState& st = *package_;
    auto decodeHere = [&](detail::AheadSlot& s) {
        pool.Finish(s, detail::LoadChunkBytes(st, entry_->chunks[s.chunk], *handle_, &handlePosition_, st.decoder,
                                              st.compressed.get(), s.plain));
    };
    // Rather than wait, this thread decodes what no worker has started yet:
    // the chunk it wants, or while a worker has that one, a later one.
    for (;;) {
        if (pool.Claim(slot)) {
            decodeHere(slot);
            break;
        }
        detail::AheadSlot* later = nullptr;
        if (!pool.IsDone(slot) && (later = pool.ClaimAny(w)) != nullptr) {
            decodeHere(*later);
            continue;
        }
        pool.Wait(slot);
        break;
    }
    *produced = slot.produced;
    return slot.plain;
}

uint64_t PackageStream::Read(void* destination, uint64_t count) {
    if (!handle_ || position_ >= entry_->size) return 0;
    count = std::min<uint64_t>(count, entry_->size - position_);
    detail::PackageState& st = *package_;
    const uint32_t B = st.blockSize;
    const size_t rows = std::min<size_t>(entry_->chunks.size(), (uint64_t(entry_->size) + B - 1) / B);
    if (decodeAhead_ && !ahead_) {
        decodeAhead_ = false;
        ahead_ = st.MakeWindow(*entry_);
    }
    auto* out = static_cast<uint8_t*>(destination);
    uint64_t total = 0;
    while (count > 0) {
        uint32_t index = position_ / B;
        uint32_t offset = position_ % B;
        if (index >= rows) break;
        uint32_t want = uint32_t(std::min<uint64_t>(count, B - offset));
        const ChunkRow& row = entry_->chunks[index];
        const bool plain = st.method == kMethodNone || (row.stored & kStoredPlain);
        const bool loaded = index == loadedChunk_ && st.lastReader == this;
        uint32_t got;
        if (!ahead_ && plain && !loaded && offset == 0 && want == ChunkLength(index)) {
            // Whole plain chunks go straight to the caller, past the shared
            // buffer, and those that follow each other in the file in one read.
            uint32_t length = row.stored & ~kStoredPlain;
            if (length == want) {
                for (size_t next = index + 1; next < rows; ++next) {
                    const ChunkRow& r = entry_->chunks[next];
                    uint32_t n = ChunkLength(uint32_t(next));
                    bool follows = uint64_t(row.offset) + want == r.offset && (r.stored & ~kStoredPlain) == n;
                    if (!follows || !(st.method == kMethodNone || (r.stored & kStoredPlain)) || want + uint64_t(n) > count)
                        break;
                    want += n;
                }
                length = want;
            }
            got = ReadAt(row.offset, out, std::min(length, want));
        } else {
            // The chunk's bytes: decoded ahead by the workers, or here into the shared buffer.
            const uint8_t* bytes;
            uint32_t produced;
            if (ahead_) {
                bytes = AheadChunk(index, &produced);
            } else {
                if (!loaded) LoadChunk(index);
                bytes = st.plain.get();
                produced = loadedLength_;
            }
            got = std::min(want, produced > offset ? produced - offset : 0);
            std::memcpy(out, bytes + offset, got);
        }
        out += got;
        position_ += got;
        total += got;
        count -= got;
        if (got < want) break;  // the chunk ran short: the read ends here
    }
    return total;
}

}  // namespace core

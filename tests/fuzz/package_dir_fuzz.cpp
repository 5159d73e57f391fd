// Property: opening any bytes as a package, listing its directory and reading
// every entry to its end never crashes, hangs, or touches memory the reader
// does not own; no read returns more than the entry holds.
//
// A package may honestly describe gigabytes (many chunk rows can name one
// small chunk that decodes to a whole block), so each input reads at most a
// fixed amount: the property is about every single read ending, not about
// reading gigabytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/package.h"
#include "fuzz_helpers.h"

namespace {
constexpr uint64_t kReadBudget = 8u << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    core::PackageFile package;
    if (!package.OpenMemory(data, size)) return 0;
    const auto& entries = package.Entries();
    std::vector<uint8_t> buffer(70000);
    uint64_t budget = kReadBudget;
    for (size_t i = 0; i < entries.size() && budget > 0; ++i) {
        std::unique_ptr<core::PackageStream> s = package.OpenEntry(i);
        FUZZ_CHECK(s);
        uint64_t total = 0;
        while (budget > 0) {
            uint64_t n = s->Read(buffer.data(), buffer.size() < budget ? buffer.size() : budget);
            FUZZ_CHECK(n <= buffer.size());
            if (n == 0) break;
            total += n;
            budget -= n;
        }
        FUZZ_CHECK(total <= entries[i].size && s->Tell() == total);
    }
    // Two streams taking turns on the shared buffers, from the middle of an entry.
    if (!entries.empty()) {
        auto a = package.FindEntry(entries.front().name);
        auto b = package.OpenEntry(entries.size() - 1);
        FUZZ_CHECK(a && b);
        a->Seek(int64_t(entries.front().size / 2), core::kSeekBegin);
        uint8_t small[37];
        for (int k = 0; k < 8 && budget > 2 * sizeof small; ++k, budget -= 2 * sizeof small) {
            FUZZ_CHECK(a->Read(small, sizeof small) <= sizeof small);
            FUZZ_CHECK(b->Read(small, sizeof small) <= sizeof small);
        }
    }
    return 0;
}

// Package reading, packing and LZSS figures on ~64 MB of generated disc-like
// data (executable code, text, already-compressed media, PCM sound), or on the
// files of a folder, each measured against a baseline in the same run and
// printed next to its target.
//
// usage: package_bench [MEGABYTES] [--corpus DIR]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "core/lzss.h"
#include "core/os/file_stream.h"
#include "core/package.h"
#include "core/package_writer.h"

using namespace core;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

namespace {

// Chunk size for the LZSS figures: each file is encoded in 64 KiB pieces, the last one shorter.
constexpr uint32_t kBlock = 65536;
// A read buffer of 2 MiB (2,097,152 bytes), used for plain and package reads.
constexpr size_t kReadBuffer = 2u << 20;  // what the installer copies with

// Wall-clock time of one call, on the steady clock so that clock changes cannot skew it.
double Seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of a few runs: the figures are about the code, not about a noisy moment.
double BestOf(int runs, const std::function<void()>& work) {
    // Starts far above any real time, so the first run always sets the best.
    double best = 1e30;
    for (int i = 0; i < runs; ++i) best = std::min(best, Seconds(work));
    return best;
}

// Decimal megabytes per second: 67,108,864 bytes in 0.5 s gives about 134.2 MB/s.
double MBs(uint64_t bytes, double seconds) { return bytes / 1e6 / seconds; }

// Processor seconds used so far by this process (all its threads), or by the
// commands it has waited for: the per-core figure, which a busy machine
// disturbs far less than the time on the clock.
double CpuSeconds(int who) {
    rusage u;
    getrusage(who, &u);
    // User and system time are summed; the microsecond parts are added before dividing.
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// --- Data ------------------------------------------------------------------

class Generator {
public:
    // Builds the vocabularies that later draws pick from: 300 byte strings of 1 to 6 random bytes,
    // 1500 32-bit targets and 3000 words of 1 to 3 syllables.
    explicit Generator(uint32_t seed) : rng_(seed) {
        // Instruction-like byte strings; a few are far more common than the rest.
        for (int i = 0; i < 300; ++i) {
            Bytes op(1 + rng_() % 6);
            for (auto& b : op) b = uint8_t(rng_());
            ops_.push_back(op);
        }
        for (int i = 0; i < 1500; ++i) targets_.push_back(0x00401000u + (rng_() % 0x80000u));
        static const char* syllables[] = {"in", "stal", "ler", "set", "up", "pro", "gram", "fi", "le", "dis",
                                          "co", "ver", "win", "dow", "re", "gis", "try", "ta", "ble", "con",
                                          "fig", "ur", "a", "tion", "mo", "de", "run", "ti", "me", "sy"};
        for (int i = 0; i < 3000; ++i) {
            std::string w;
            for (int n = 1 + int(rng_() % 3); n > 0; --n) w += syllables[rng_() % 30];
            words_.push_back(w);
        }
    }

    // Appends exactly n bytes: the loop may overshoot by one step, and the final resize cuts the
    // tail back to end.
    void Executable(Bytes& out, size_t n) {
        size_t end = out.size() + n;
        while (out.size() < end) {
            uint32_t r = rng_();
            if (r % 700 == 0) {  // alignment padding
                // Between 0 and 47 padding bytes, all 0xCC or all 0x00 depending on one bit of the
                // same draw.
                out.insert(out.end(), rng_() % 48, (r & 0x100000) ? 0xCC : 0x00);
                continue;
            }
            if (r % 900 == 1) {  // names of imported functions
                for (int k = 0; k < 6; ++k) {
                    const std::string& w = Word();
                    out.insert(out.end(), w.begin(), w.end());
                    out.push_back(0);
                }
                continue;
            }
            if (r % 7 == 2 && out.size() > 4096) {  // code idioms and tables recur
                // Copies 8 to 63 bytes starting 16 to 3015 bytes back. Pushing one byte at a time
                // lets the copy run into bytes it has just appended, and the 4096-byte floor keeps
                // the start inside the buffer.
                size_t from = out.size() - 16 - rng_() % 3000, n = 8 + rng_() % 56;
                for (size_t k = 0; k < n; ++k) out.push_back(out[from + k]);
                continue;
            }
            double u = Uniform();
            // Cubing a uniform draw favours the first strings: u = 0.5 picks index 0.125 × 300 =
            // 37, so a few byte strings dominate.
            const Bytes& op = ops_[size_t(u * u * u * ops_.size())];
            out.insert(out.end(), op.begin(), op.end());
            // Two in ten strings are followed by a 4-byte target, drawn with a squared bias toward
            // early ones, two in ten by a small value below 256, and the rest by nothing.
            uint32_t kind = rng_() % 10;
            if (kind < 2) Put32(out, targets_[size_t(std::pow(Uniform(), 2.0) * targets_.size())]);
            else if (kind < 4) Put32(out, rng_() % 256);
        }
        out.resize(end);
    }

    // Words separated by spaces, with occasional punctuation and a CRLF once a line passes 70
    // columns; trimmed to exactly n bytes as in Executable.
    void Text(Bytes& out, size_t n) {
        size_t end = out.size() + n;
        int column = 0;
        while (out.size() < end) {
            const std::string& w = Word();
            out.insert(out.end(), w.begin(), w.end());
            column += int(w.size()) + 1;
            uint32_t r = rng_() % 100;
            if (r < 6) out.push_back(','), column++;
            if (r < 3) out.push_back('.');
            if (column > 70) {
                out.insert(out.end(), {'\r', '\n'});
                column = 0;
            } else {
                out.push_back(' ');
            }
        }
        out.resize(end);
    }

    // Random 32-bit words, which no packer can shrink; when n is not a multiple of 4, the last 1
    // to 3 bytes stay zero from the resize.
    void Media(Bytes& out, size_t n) {
        size_t start = out.size();
        out.resize(start + n);
        for (size_t i = start; i + 4 <= out.size(); i += 4) {
            uint32_t r = rng_();
            std::memcpy(&out[i], &r, 4);
        }
    }

    // 16-bit little-endian samples of a sine wave with amplitude 9000 plus noise from -600 to 599,
    // so values stay within int16 range; an odd n gets one trailing zero byte.
    void Sound(Bytes& out, size_t n) {
        double phase = 0, step = 0.01 + Uniform() * 0.05;
        for (size_t i = 0; i + 2 <= n; i += 2) {
            int16_t s = int16_t(9000 * std::sin(phase) + int(rng_() % 1200) - 600);
            phase += step;
            out.push_back(uint8_t(s)), out.push_back(uint8_t(s >> 8));
        }
        if (n & 1) out.push_back(0);
    }

private:
    // Takes the top 24 bits of a draw and scales them into [0, 1).
    double Uniform() { return (rng_() >> 8) / double(1 << 24); }
    const std::string& Word() {
        double u = Uniform();
        return words_[size_t(u * u * u * words_.size())];
    }
    // Little-endian: the low byte first.
    static void Put32(Bytes& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    }

    std::mt19937 rng_;
    std::vector<Bytes> ops_;
    std::vector<uint32_t> targets_;
    std::vector<std::string> words_;
};

struct DiscFile {
    std::string name;
    Bytes bytes;
};

// A disc's worth of files: programs and libraries, documents, videos and
// pictures that are compressed already, and sounds.
std::vector<DiscFile> MakeDisc(size_t total) {
    // Fixed seeds make the generated data the same in every run. Sizes come from their own
    // generator, so they do not depend on how many content draws each file used.
    Generator g(20240601);
    std::mt19937 sizes(7);
    std::vector<DiscFile> files;
    size_t made = 0;
    for (int i = 0; made < total; ++i) {
        DiscFile f;
        // Each file gets 20,000 to 3,019,999 bytes, the last clipped to what is left, so the total
        // comes out exact.
        size_t n = std::min(total - made, size_t(20000 + sizes() % 3000000));
        // Out of every eight files, three are executables, two text, two media and one, at i % 8
        // == 4, a sound.
        switch (i % 8) {
        case 0: case 3: case 6:
            f.name = "Program\\module" + std::to_string(i) + ".dll";
            g.Executable(f.bytes, n);
            break;
        case 1: case 5:
            f.name = "Docs\\chapter" + std::to_string(i) + ".txt";
            g.Text(f.bytes, n);
            break;
        case 2: case 7:
            f.name = "Media\\clip" + std::to_string(i) + ".jpg";
            g.Media(f.bytes, n);
            break;
        default:
            f.name = "Sounds\\voice" + std::to_string(i) + ".wav";
            g.Sound(f.bytes, n);
            break;
        }
        made += n;
        files.push_back(std::move(f));
    }
    return files;
}

// Every regular file below dir, in name order, under its relative name with
// "\\" between folders: real data whose figures anyone can reproduce.
std::vector<DiscFile> ReadCorpus(const fs::path& dir) {
    std::vector<fs::path> paths;
    std::error_code ec;
    // Errors end the walk quietly through the error code, and symbolic links are skipped.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) paths.push_back(it->path());
    // Sorting fixes the order, so names and the packed layout do not depend on directory listing
    // order.
    std::sort(paths.begin(), paths.end());
    std::vector<DiscFile> files;
    for (const fs::path& path : paths) {
        DiscFile f;
        for (const fs::path& part : fs::relative(path, dir)) {
            if (!f.name.empty()) f.name += '\\';
            f.name += part.string();
        }
        auto in = FileStream::Open(path.string().c_str(), FileOpenMode::Read);
        // A file that fails to open is left out; the size is cut back to what Read actually
        // returned.
        if (!in) continue;
        f.bytes.resize(size_t(in->GetSize()));
        f.bytes.resize(size_t(in->Read(f.bytes.data(), f.bytes.size())));
        files.push_back(std::move(f));
    }
    return files;
}

// --- Helpers ---------------------------------------------------------------

bool HaveCommand(const char* name) {
    // Asks the POSIX shell whether the command exists; a zero status means found.
    std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

uint64_t ReadWholeFile(const std::string& path, Bytes& buffer) {
    auto f = FileStream::Open(path.c_str(), FileOpenMode::Read);
    uint64_t total = 0;
    while (uint64_t n = f->Read(buffer.data(), buffer.size())) total += n;
    return total;
}

uint64_t ReadWholePackage(const std::string& path, Bytes& buffer, unsigned aheadThreads = ~0u) {
    PackageFile p;
    // The default of ~0u is handed to SetDecodeAhead unchanged; main passes 0 to time the caller's
    // thread on its own.
    p.SetDecodeAhead(aheadThreads);
    // A package that fails to open reads as 0 bytes, which the read loop in main reports as a
    // short read.
    if (!p.Open(path)) return 0;
    uint64_t total = 0;
    for (size_t i = 0; i < p.Entries().size(); ++i) {
        auto s = p.OpenEntry(i);
        while (uint64_t n = s->Read(buffer.data(), buffer.size())) total += n;
    }
    return total;
}

void Line(const char* what, const std::string& figure, const std::string& target, bool met) {
    // Figure, target and verdict on one line; a met target prints as met, otherwise NOT MET.
    std::printf("  %-44s %-30s target %-24s %s\n", what, figure.c_str(), target.c_str(), met ? "met" : "NOT MET");
}

// Formats up to two numbers into a 128-byte buffer; a format with one conversion ignores b.
std::string Fmt(const char* format, double a, double b = 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    size_t megabytes = 64;
    std::string corpus;
    // --corpus takes the next argument as a folder, and any positive number sets the size.
    // Anything else, including a trailing --corpus, prints usage and exits with 2.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--corpus") && i + 1 < argc)
            corpus = argv[++i];
        else if (std::atoi(argv[i]) > 0)
            megabytes = size_t(std::atoi(argv[i]));
        else
            return std::fprintf(stderr, "usage: package_bench [MEGABYTES] [--corpus DIR]\n"), 2;
    }
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // A fresh folder under the system temp directory, named with a random number, holds every file
    // the run writes and is removed at the end.
    fs::path dir = fs::temp_directory_path() / ("package_bench-" + std::to_string(std::random_device()()));
    fs::create_directories(dir);
    auto at = [&](const char* name) { return (dir / name).string(); };

    // The default 64 becomes 64 << 20 = 67,108,864 bytes of generated data.
    std::vector<DiscFile> files = corpus.empty() ? MakeDisc(megabytes << 20) : ReadCorpus(corpus);
    Bytes all;
    for (const DiscFile& f : files) all.insert(all.end(), f.bytes.begin(), f.bytes.end());
    // An empty corpus ends the run with status 1 before anything is measured.
    if (all.empty()) return std::fprintf(stderr, "package_bench: no data in %s\n", corpus.c_str()), 1;
    {
        // Written in its own scope so the stream is closed before the file is read back or handed
        // to bzip2.
        auto out = FileStream::Open(at("data.bin").c_str(), FileOpenMode::Create);
        out->Write(all.data(), all.size());
    }
    std::printf("package_bench: %.1f MB of %s in %zu files, %u cores, 64 KiB chunks\n", all.size() / 1e6,
                corpus.empty() ? "generated disc data" : corpus.c_str(), files.size(), cores);
    const bool haveBzip2 = HaveCommand("bzip2");

    // (c) LZSS on one core.
    std::printf("\n(c) LZSS, one core\n");
    ChunkEncoder encoder;
    uint64_t lzssStored = 0;
    Bytes out;
    double lzssSeconds = Seconds([&] {
        for (const DiscFile& f : files)
            for (size_t o = 0; o < f.bytes.size(); o += kBlock) {
                out.clear();
                uint32_t n = uint32_t(std::min<size_t>(kBlock, f.bytes.size() - o));
                uint32_t word = encoder.Encode(PackMethod::Lzss, f.bytes.data() + o, n, out);
                // The returned word, with its kStoredPlain bit cleared, is added as the chunk's
                // stored size.
                lzssStored += word & ~kStoredPlain;
            }
    });
    double lzssRatio = double(lzssStored) / all.size();
    // The exhaustive greedy search finds the longest match at every step, as the
    // classic binary-tree encoder does: its ratio is the one to match.
    const size_t sample = std::min<size_t>(all.size(), 8u << 20);
    uint64_t fastSample = 0, exhaustiveSample = 0;
    lzss::Encoder exhaustive(1 << 20, false), fast;
    for (size_t o = 0; o < sample; o += kBlock) {
        size_t n = std::min<size_t>(kBlock, sample - o);
        Bytes a, b;
        // Each chunk counts as its code length plus 4, capped at the chunk size, for both encoders
        // alike.
        fastSample += std::min(fast.Encode(all.data() + o, n, a) + 4, n);
        exhaustiveSample += std::min(exhaustive.Encode(all.data() + o, n, b) + 4, n);
    }
    Bytes lzCodes, decoded(kBlock);
    std::vector<std::pair<size_t, size_t>> codeRanges;
    // All chunks are encoded once into one buffer along with their ranges, so the timed decode
    // below does no encoding or file reading.
    for (size_t o = 0; o < all.size(); o += kBlock) {
        size_t start = lzCodes.size();
        fast.Encode(all.data() + o, std::min<size_t>(kBlock, all.size() - o), lzCodes);
        codeRanges.push_back({start, lzCodes.size() - start});
    }
    double decodeSeconds = BestOf(3, [&] {
        for (auto [start, n] : codeRanges) lzss::Decode(lzCodes.data() + start, n, decoded.data(), kBlock);
    });
    Line("LZSS packing speed", Fmt("%.1f MB/s", MBs(all.size(), lzssSeconds)), ">= 60 MB/s",
         MBs(all.size(), lzssSeconds) >= 60);
    Line("LZSS ratio (stored/original)", Fmt("%.3f", lzssRatio), "<= 0.58", lzssRatio <= 0.58);
    Line("  vs exhaustive greedy search (first 8 MB)",
         Fmt("%.4f vs %.4f", double(fastSample) / sample, double(exhaustiveSample) / sample), "not worse",
         fastSample <= exhaustiveSample);
    Line("LZSS decoding (raw, no file reads)", Fmt("%.0f MB/s", MBs(all.size(), decodeSeconds)), "(orientation)",
         true);

    // (b) Packing on all cores.
    std::printf("\n(b) Packing on %u cores\n", cores);
    std::vector<PackInput> inputs;
    for (const DiscFile& f : files) inputs.push_back(PackInput::FromBytes(f.name, f.bytes));
    // One entry per packing method; seconds and cpu keep the figures of the fastest run.
    struct Packed {
        PackMethod method;
        const char* file;
        double seconds = 0;
        double cpu = 0;  // processor seconds of the best run
        uint64_t size = 0;
    } packed[] = {{PackMethod::None, "m0.pac"}, {PackMethod::Lzss, "m1.pac"}, {PackMethod::Bzip2, "m2.pac"},
                  {PackMethod::Best, "best.pac"}};
    for (Packed& p : packed) {
        PackOptions options;
        options.method = p.method;
        std::string error;
        // The two that are compared with the bzip2 command get the same second chance it gets.
        bool compared = p.method == PackMethod::Bzip2 || p.method == PackMethod::Best;
        p.seconds = 1e30;
        for (int run = 0; run < (compared ? 2 : 1); ++run) {
            double cpu = CpuSeconds(RUSAGE_SELF);
            double seconds = Seconds([&] {
                if (!WritePackage(at(p.file), inputs, options, &error)) std::fprintf(stderr, "%s\n", error.c_str());
            });
            // Processor time is recorded only for the run that set the new best time.
            if (seconds < p.seconds) p.seconds = seconds, p.cpu = CpuSeconds(RUSAGE_SELF) - cpu;
        }
        p.size = fs::file_size(at(p.file));
    }
    double bzip2Seconds = 1e30, bzip2Cpu = 0;
    uint64_t bzip2Size = 0;
    if (haveBzip2) {
        for (int run = 0; run < 2; ++run) {
            double cpu = CpuSeconds(RUSAGE_CHILDREN);
            // Each bzip2 run is timed through the shell, and its processor time is read as the
            // children's usage.
            double seconds = Seconds([&] { Run("bzip2 -9 -c '" + at("data.bin") + "' > '" + at("data.bin.bz2") + "'"); });
            if (seconds < bzip2Seconds) bzip2Seconds = seconds, bzip2Cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu;
        }
        bzip2Size = fs::file_size(at("data.bin.bz2"));
        std::printf("  %-44s %.2f s (%.2f s processor), %.1f MB/s, ratio %.3f\n", "baseline: bzip2 -9 command, one thread",
                    bzip2Seconds, bzip2Cpu, MBs(all.size(), bzip2Seconds), double(bzip2Size) / all.size());
    }
    for (const Packed& p : packed)
        std::printf("  %-44s %.2f s (%.2f s processor), %.1f MB/s, ratio %.3f\n",
                    (std::string("method ") + PackMethodName(p.method)).c_str(), p.seconds, p.cpu,
                    MBs(all.size(), p.seconds), double(p.size) / all.size());
    if (haveBzip2)
        for (int m : {2, 3}) {
            std::string what = std::string("method ") + PackMethodName(packed[m].method);
            Line((what + " packing vs bzip2 -9").c_str(), Fmt("%.2fx faster", bzip2Seconds / packed[m].seconds),
                 ">= 1.7x on 2 cores", bzip2Seconds / packed[m].seconds >= 1.7);
            Line(("  per core (processor time)"), Fmt("%.2fx the command's speed", bzip2Cpu / packed[m].cpu),
                 ">= 1x", bzip2Cpu >= packed[m].cpu);
        }

    // (a) Reading every entry through PackageStream.
    std::printf("\n(a) Reading through PackageStream, %zu KiB reads, file in the page cache\n", kReadBuffer >> 10);
    Bytes buffer(kReadBuffer);
    // An untimed first read brings data.bin into the page cache before the timed runs.
    ReadWholeFile(at("data.bin"), buffer);
    double plainSeconds = BestOf(5, [&] { ReadWholeFile(at("data.bin"), buffer); });
    double readSeconds[3];
    for (int m = 0; m < 3; ++m) {
        uint64_t got = 0;
        // Method 2 (Bzip2) gets two runs and the faster methods five; a byte count that differs
        // from the input is printed as a warning.
        readSeconds[m] = BestOf(m == 2 ? 2 : 5, [&] { got = ReadWholePackage(at(packed[m].file), buffer); });
        if (got != all.size()) std::printf("  method %d read %llu bytes of %zu!\n", m, (unsigned long long)got, all.size());
    }
    // The same reads on the caller's thread alone: what decode-ahead gains.
    double aloneSeconds = BestOf(2, [&] { ReadWholePackage(at(packed[2].file), buffer, 0); });
    double bunzipSeconds = 0;
    if (haveBzip2) bunzipSeconds = BestOf(2, [&] { Run("bzip2 -dc '" + at("data.bin.bz2") + "' > /dev/null"); });
    std::printf("  %-44s %.0f MB/s\n", "baseline: plain file read", MBs(all.size(), plainSeconds));
    if (haveBzip2) std::printf("  %-44s %.1f MB/s\n", "baseline: bzip2 -dc command", MBs(all.size(), bunzipSeconds));
    // readSeconds[0] / plainSeconds: 0.12 s against 0.10 s is 1.20x, inside the 1.5x target.
    Line("method 0 read", Fmt("%.0f MB/s, %.2fx plain time", MBs(all.size(), readSeconds[0]), readSeconds[0] / plainSeconds),
         "within 1.5x of plain", readSeconds[0] / plainSeconds <= 1.5);
    Line("method 1 read", Fmt("%.0f MB/s", MBs(all.size(), readSeconds[1])), ">= 400 MB/s",
         MBs(all.size(), readSeconds[1]) >= 400);
    if (haveBzip2)
        Line("method 2 read", Fmt("%.1f MB/s, %.2fx bzip2 -dc speed", MBs(all.size(), readSeconds[2]), bunzipSeconds / readSeconds[2]),
             ">= bzip2 -dc", readSeconds[2] <= bunzipSeconds);
    Line("method 2 read, decode-ahead vs caller's thread", Fmt("%.2fx faster", aloneSeconds / readSeconds[2]),
         "(orientation)", true);

    // Deletes the temp folder with every package and bzip2 file in it.
    fs::remove_all(dir);
    return 0;
}

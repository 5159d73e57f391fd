// disctool pack: write, list, extract and verify Setup.pac packages.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/package.h"
#include "core/package_writer.h"
#include "core/text.h"
#include "tools/disctool/arguments.h"
#include "tools/disctool/commands.h"
#include "tools/disctool/input_file.h"
#include "tools/disctool/pack_progress.h"

namespace fs = std::filesystem;

namespace disctool {

namespace {

// Implements "disctool pack" and its four subcommands. Create collects the inputs in a stable
// order and hands them to core::WritePackage, with a progress callback and a temporary-name
// callback that arms signal handlers. List, verify and extract open a core::PackageFile through
// OpenPackage and read entries through ReadEntry; a chunk that stops a read is described by
// ChunkFailure. Extract checks every entry name with SafePath before writing anything. Bad usage
// returns 2 and any other failure 1.
const char kPackUsage[] =
    "usage: disctool pack SUBCOMMAND [ARGS...]\n"
    "\n"
    "Subcommands:\n"
    "  create   write a package from folders and files\n"
    "  list     show the entries of a package\n"
    "  extract  copy entries out of a package into a folder\n"
    "  verify   read every entry of a package and report damaged chunks\n"
    "\n"
    "Run 'disctool pack SUBCOMMAND --help' for its arguments.\n";

const char kCreateUsage[] =
    "usage: disctool pack create OUT.pac DIR|FILE... [--method none|lzss|bzip2|best] [--block-size N]\n"
    "                            [--threads N]\n"
    "\n"
    "Writes the files below each DIR under names relative to that DIR, with \"\\\" between\n"
    "folders, and each FILE under its own name. --method best (the default) stores every\n"
    "chunk as the smallest of plain, LZSS and bzip2; --block-size is the number of bytes per\n"
    "chunk (default 65536, at most 8388608); --threads defaults to one per core. The package\n"
    "appears under OUT.pac only once it is complete.\n";

const char kListUsage[] =
    "usage: disctool pack list FILE\n"
    "\n"
    "Shows each entry's size, stored size, chunk count, ratio and name, and the totals.\n";

const char kExtractUsage[] =
    "usage: disctool pack extract FILE [ENTRY...] -C DIR [--threads N]\n"
    "\n"
    "Writes the named entries (all when none is named) below DIR, which defaults to the\n"
    "current folder. Entry names that would land outside DIR (absolute names, drive\n"
    "letters, \"..\") are refused before anything is written. --threads is the number of\n"
    "threads that decode compressed chunks ahead of the writing (default one per core,\n"
    "at most 4; 0 decodes on the main thread alone).\n";

const char kVerifyUsage[] =
    "usage: disctool pack verify FILE [--threads N]\n"
    "\n"
    "Reads every entry completely and reports each chunk that cannot be read or decoded,\n"
    "and a directory that ends before the end of the file. --threads as for extract.\n";

// Prints to stderr and returns 2, the exit code for bad usage.
int Usage(const char* text) {
    std::fputs(text, stderr);
    return 2;
}

// Digits only, at most 12 of them so stoull cannot overflow, and the value must lie in 1..max; "0"
// is refused, which is why TakeDecodeThreads checks it separately.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t* value) {
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = std::stoull(text);
    return *value >= 1 && *value <= max;
}

// --- create ---------------------------------------------------------------

// The temporary package, removed when the run is interrupted.
char gTemporary[4096];

// Only unlink and _exit are called, both of which POSIX allows in a signal handler. The status
// follows the shell convention, so SIGINT (2) exits with 130.
extern "C" void RemoveTemporaryAndExit(int signal) {
    if (gTemporary[0]) ::unlink(gTemporary);
    ::_exit(128 + signal);
}

// Joins the path components with backslashes, so "docs/a/b.txt" is stored as "docs\a\b.txt".
std::string EntryName(const fs::path& relative) {
    std::string name;
    for (const fs::path& part : relative) {
        if (!name.empty()) name += '\\';
        name += part.string();
    }
    return name;
}

// The error_code overload gives false instead of throwing when either path does not exist, as the
// output has not been written yet.
bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// Collects the inputs in a stable order: the arguments as given, and the files
// of each folder sorted by name.
bool CollectInputs(const std::vector<std::string>& sources, const std::string& out,
                   std::vector<core::PackInput>* inputs) {
    for (const std::string& source : sources) {
        std::error_code ec;
        fs::file_status st = fs::status(source, ec);
        if (ec || !fs::exists(st)) {
            Fail("%s: no such file or folder", source.c_str());
            return false;
        }
        if (fs::is_regular_file(st)) {
            // A FILE argument is stored under its file name alone, with no folders.
            inputs->push_back(core::PackInput::FromFile(fs::path(source).filename().string(), source));
            continue;
        }
        if (!fs::is_directory(st)) {
            Fail("%s: neither a file nor a folder", source.c_str());
            return false;
        }
        std::vector<fs::path> files;
        fs::recursive_directory_iterator it(source, ec), end;
        // Stops at the first error; unreadable folders end the run instead of being skipped.
        for (; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec)) files.push_back(it->path());
        if (ec) {
            Fail("%s: cannot be listed (%s)", source.c_str(), ec.message().c_str());
            return false;
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            // Packing a folder into itself must not take in the package being written.
            if (SameFile(f, out) || f.filename().string().rfind(fs::path(out).filename().string() + ".tmp", 0) == 0)
                continue;
            inputs->push_back(core::PackInput::FromFile(EntryName(fs::relative(f, source)), f.string()));
        }
    }
    // Compares every pair, case-insensitively, and fails on the first duplicate, naming both
    // source files.
    for (size_t i = 0; i < inputs->size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (core::EqualsNoCase((*inputs)[i].name, (*inputs)[j].name)) {
                Fail("%s: stored as '%s', which %s already is (names compare without case)",
                     (*inputs)[i].file.c_str(), (*inputs)[i].name.c_str(), (*inputs)[j].file.c_str());
                return false;
            }
    return true;
}

int Create(int argc, char** argv) {
    Arguments args(argc, argv);
    if (args.WantsHelp()) return std::fputs(kCreateUsage, stdout), 0;
    core::PackOptions options;
    std::vector<std::string> positional;
    while (args.Next()) {
        std::string value;
        uint64_t number;
        if (args.Option("--method", &value)) {
            if (!core::ParsePackMethod(value, &options.method))
                return Fail("pack create: --method must be none, lzss, bzip2 or best"), 2;
        } else if (args.Option("--block-size", &value)) {
            if (!ParseNumber(value, core::kMaxWrittenBlockSize, &number))
                return Fail("pack create: --block-size must be a number from 1 to %u", core::kMaxWrittenBlockSize), 2;
            options.blockSize = uint32_t(number);
        } else if (args.Option("--threads", &value)) {
            if (!ParseNumber(value, 1024, &number)) return Fail("pack create: --threads must be 1 to 1024"), 2;
            options.threads = unsigned(number);
        } else if (!std::strncmp(args.Current(), "--", 2)) {
            Fail("pack create: unknown option '%s'", args.Current());
            return Usage(kCreateUsage);
        } else {
            positional.push_back(args.Current());
        }
    }
    if (positional.size() < 2) return Usage(kCreateUsage);
    const std::string out = positional[0];
    std::vector<core::PackInput> inputs;
    // positional[0] is the output; all the rest are sources.
    if (!CollectInputs({positional.begin() + 1, positional.end()}, out, &inputs)) return 1;

    PackProgressLine line("packing");
    // Progress is drawn only when stderr is a terminal.
    const bool terminal = ::isatty(2);
    if (terminal) options.progress = [&](const core::PackProgress& p) { line.Show(p, false); };
    core::PackProgress last;
    // The terminal callback is copied out before options.progress is replaced, so the wrapper
    // calls it rather than itself.
    auto shown = options.progress;
    options.progress = [&](const core::PackProgress& p) {
        // last keeps the final totals for the summary, whether or not a line is shown.
        last = p;
        if (shown) shown(p);
    };
    // Handlers are installed only once WritePackage reports its temporary name, so an interrupt
    // before that has nothing to delete.
    options.temporaryName = [](const std::string& name) {
        std::snprintf(gTemporary, sizeof gTemporary, "%s", name.c_str());
        std::signal(SIGINT, RemoveTemporaryAndExit);
        std::signal(SIGTERM, RemoveTemporaryAndExit);
    };
    std::string error;
    bool ok = core::WritePackage(out, inputs, options, &error);
    // Default handling returns, and the name is cleared, so a later signal cannot remove a file
    // that is now the finished package.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    gTemporary[0] = 0;
    if (terminal) line.Show(last, true);
    if (!ok) return Fail("%s", error.c_str());
    // The ratio is stored over original bytes, shown as 1.0 when nothing was read.
    std::printf("%s: %zu entries, %llu bytes stored in %llu (ratio %.3f), method %s, block size %u\n", out.c_str(),
                inputs.size(), (unsigned long long)last.bytesIn, (unsigned long long)last.bytesOut,
                last.bytesIn ? double(last.bytesOut) / last.bytesIn : 1.0, core::PackMethodName(options.method),
                options.blockSize);
    return 0;
}

// --- reading --------------------------------------------------------------

// "--threads N" for the readers: decode-ahead threads, 0 for none.
bool TakeDecodeThreads(Arguments& args, const char* command, core::PackageFile& package, bool* bad) {
    std::string value;
    if (!args.Option("--threads", &value)) return false;
    uint64_t n = 0;
    if (value == "0")
        package.SetDecodeAhead(0);
    else if (ParseNumber(value, core::kMaxAheadThreads, &n))
        package.SetDecodeAhead(unsigned(n));
    else
        *bad = true, Fail("pack %s: --threads must be 0 to %u", command, core::kMaxAheadThreads);
    return true;
}

// On failure it tells a path that is not a regular file apart from a file that is not a package.
bool OpenPackage(const char* path, core::PackageFile& package) {
    if (package.Open(path)) return true;
    std::error_code ec;
    if (std::string why = NotAFile(path); !why.empty()) Fail("%s: %s", path, why.c_str());
    else Fail("%s: not a package (no \"Package:\" header, or a block size of 0 or above %u)", path, core::kMaxBlockSize);
    return false;
}

// read counts the bytes handed to the sink; complete is true only when that equals the entry's
// size.
struct ReadOutcome {
    uint64_t read = 0;
    bool complete = false;
};

// Reads an entry to its end, handing the bytes to sink; stops at a chunk that fails.
template <typename Sink>
ReadOutcome ReadEntry(core::PackageStream& s, Sink&& sink) {
    // A 2 MiB buffer (2u << 20 = 2,097,152 bytes), allocated once and reused by every call.
    static std::vector<uint8_t> buffer(2u << 20);
    ReadOutcome r;
    // The loop ends when Read returns 0, at the end or at a failing chunk; a false from the sink
    // returns at once with complete false.
    while (uint64_t n = s.Read(buffer.data(), buffer.size())) {
        if (!sink(buffer.data(), size_t(n))) return r;
        r.read += n;
    }
    r.complete = r.read == s.GetSize();
    return r;
}

std::string ChunkFailure(const core::PackageFile& package, const core::PackageEntry& e, uint64_t at) {
    // The chunk is where the read stopped: with block size 65536 and 131072 bytes read, index is
    // 2.
    uint32_t index = uint32_t(at / package.BlockSize());
    char text[160];
    const core::ChunkRow& row = e.chunks[index];
    // The stored field carries the kStoredPlain flag; masking it off leaves the stored size.
    std::snprintf(text, sizeof text, "chunk %u (%s, %u bytes at offset %u) cannot be read or decoded", index,
                  row.stored & core::kStoredPlain ? "plain" : "compressed", row.stored & ~core::kStoredPlain,
                  row.offset);
    return text;
}

int List(int argc, char** argv) {
    if (Arguments(argc, argv).WantsHelp()) return std::fputs(kListUsage, stdout), 0;
    if (argc != 2) return Usage(kListUsage);
    core::PackageFile package;
    if (!OpenPackage(argv[1], package)) return 1;
    std::printf("%s: method %u, block size %u\n", argv[1], package.Method(), package.BlockSize());
    std::printf("%12s %12s %8s %6s  %s\n", "size", "stored", "chunks", "ratio", "name");
    uint64_t chunks = 0;
    for (const core::PackageEntry& e : package.Entries()) {
        std::printf("%12u %12u %8zu %6.3f  %s\n", e.size, e.storedSize, e.chunks.size(),
                    e.size ? double(e.storedSize) / e.size : 1.0, e.name.c_str());
        chunks += e.chunks.size();
    }
    std::printf("%12llu %12llu %8llu %6.3f  %zu entries\n", (unsigned long long)package.TotalSize(),
                (unsigned long long)package.TotalStoredSize(), (unsigned long long)chunks,
                package.TotalSize() ? double(package.TotalStoredSize()) / package.TotalSize() : 1.0,
                package.Entries().size());
    // A directory that ends early fails the command, after the entries read so far have been
    // listed.
    if (!package.ScanStop().empty()) return Fail("%s: the directory ends early: %s", argv[1], package.ScanStop().c_str());
    return 0;
}

int Verify(int argc, char** argv) {
    Arguments args(argc, argv);
    if (args.WantsHelp()) return std::fputs(kVerifyUsage, stdout), 0;
    core::PackageFile package;
    std::vector<const char*> positional;
    while (args.Next()) {
        bool bad = false;
        if (TakeDecodeThreads(args, "verify", package, &bad)) {
            if (bad) return 2;
        } else {
            positional.push_back(args.Current());
        }
    }
    if (positional.size() != 1) return Usage(kVerifyUsage);
    // argv[1] is pointed at the package path, so the messages below can name it however the
    // options were ordered.
    argv[1] = const_cast<char*>(positional[0]);
    if (!OpenPackage(argv[1], package)) return 1;
    size_t failed = 0;
    for (size_t i = 0; i < package.Entries().size(); ++i) {
        const core::PackageEntry& e = package.Entries()[i];
        auto s = package.OpenEntry(i);
        if (!s) return Fail("%s: cannot be opened again", argv[1]);
        // The sink discards the bytes; only whether every chunk decodes matters.
        ReadOutcome r = ReadEntry(*s, [](const uint8_t*, size_t) { return true; });
        if (!r.complete) {
            ++failed;
            Fail("%s: entry '%s': %s", argv[1], e.name.c_str(), ChunkFailure(package, e, r.read).c_str());
        }
    }
    // A directory that ends early counts as one more failure on top of any damaged entries.
    if (!package.ScanStop().empty()) {
        ++failed;
        Fail("%s: the directory ends early: %s", argv[1], package.ScanStop().c_str());
    }
    std::printf("%s: %zu entries, %llu bytes: %s\n", argv[1], package.Entries().size(),
                (unsigned long long)package.TotalSize(), failed ? "DAMAGED" : "all read back");
    return failed ? 1 : 0;
}

// The relative host path for an entry name, or empty when the name would
// leave the target folder.
fs::path SafePath(const std::string& name) {
    // Refuses empty names, rooted names and any colon, which also covers drive letters.
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos) return {};
    fs::path out;
    size_t i = 0;
    // Splits on both separators; "<=" lets the final part be read. Empty and "." parts are
    // dropped, so "docs\.\a.txt" gives docs/a.txt, while any ".." part refuses the whole name.
    while (i <= name.size()) {
        size_t j = name.find_first_of("\\/", i);
        if (j == std::string::npos) j = name.size();
        std::string part = name.substr(i, j - i);
        if (part == "..") return {};
        if (!part.empty() && part != ".") out /= part;
        i = j + 1;
    }
    return out;
}

int Extract(int argc, char** argv) {
    Arguments args(argc, argv);
    if (args.WantsHelp()) return std::fputs(kExtractUsage, stdout), 0;
    std::string target = ".";
    std::vector<std::string> positional;
    core::PackageFile package;
    while (args.Next()) {
        bool bad = false;
        if (args.Is("-C")) {
            // -C needs a value; the target stays "." when -C is not given.
            if (!args.HasValue()) return Usage(kExtractUsage);
            args.Value(&target);
        } else if (TakeDecodeThreads(args, "extract", package, &bad)) {
            if (bad) return 2;
        } else {
            positional.push_back(args.Current());
        }
    }
    if (positional.empty()) return Usage(kExtractUsage);
    const char* file = positional[0].c_str();
    if (!OpenPackage(file, package)) return 1;

    std::vector<size_t> chosen;
    if (positional.size() == 1) {
        for (size_t i = 0; i < package.Entries().size(); ++i) chosen.push_back(i);
    } else {
        for (size_t k = 1; k < positional.size(); ++k) {
            const auto& entries = package.Entries();
            // Entries are looked up case-insensitively and the first match is taken; an unknown
            // name fails before anything is written.
            auto it = std::find_if(entries.begin(), entries.end(),
                                   [&](const core::PackageEntry& e) { return core::EqualsNoCase(e.name, positional[k]); });
            if (it == entries.end()) return Fail("%s: no entry '%s'", file, positional[k].c_str());
            chosen.push_back(size_t(it - entries.begin()));
        }
    }
    // Every name is checked before anything is written.
    std::vector<fs::path> paths;
    for (size_t i : chosen) {
        fs::path p = SafePath(package.Entries()[i].name);
        // An empty path also comes from names made only of "." parts and separators, which are
        // refused like escaping names.
        if (p.empty())
            return Fail("%s: entry '%s' would be written outside %s; refused", file, package.Entries()[i].name.c_str(),
                        target.c_str());
        paths.push_back(fs::path(target) / p);
    }
    for (size_t k = 0; k < chosen.size(); ++k) {
        const core::PackageEntry& e = package.Entries()[chosen[k]];
        std::error_code ec;
        // A folder that cannot be created shows up as the fopen failure below.
        fs::create_directories(paths[k].parent_path(), ec);
        std::string out = paths[k].string();
        FILE* f = std::fopen(out.c_str(), "wb");
        if (!f) return Fail("%s: cannot be written", out.c_str());
        auto s = package.OpenEntry(chosen[k]);
        bool written = true;
        ReadOutcome r = ReadEntry(*s, [&](const uint8_t* b, size_t n) {
            return written = std::fwrite(b, 1, n, f) == n;
        });
        written = std::fclose(f) == 0 && written;
        // A partly written file is removed; entries written before the failure stay in place.
        if (!r.complete || !written) {
            fs::remove(paths[k], ec);  // no half entries
            if (!written) return Fail("%s: cannot be written", out.c_str());
            return Fail("%s: entry '%s': %s", file, e.name.c_str(), ChunkFailure(package, e, r.read).c_str());
        }
    }
    std::printf("%s: %zu entries written below %s\n", file, chosen.size(), target.c_str());
    return 0;
}

}  // namespace

// Each subcommand gets argc-1 and argv+1, so it sees its own name as argv[0].
int RunPack(int argc, char** argv) {
    if (argc < 2) return Usage(kPackUsage);
    const char* sub = argv[1];
    if (!std::strcmp(sub, "--help") || !std::strcmp(sub, "-h") || !std::strcmp(sub, "help")) return std::fputs(kPackUsage, stdout), 0;
    if (!std::strcmp(sub, "create")) return Create(argc - 1, argv + 1);
    if (!std::strcmp(sub, "list")) return List(argc - 1, argv + 1);
    if (!std::strcmp(sub, "extract")) return Extract(argc - 1, argv + 1);
    if (!std::strcmp(sub, "verify")) return Verify(argc - 1, argv + 1);
    Fail("pack: unknown subcommand '%s'", sub);
    return Usage(kPackUsage);
}

}  // namespace disctool

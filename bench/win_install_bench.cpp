// Installing a payload of a few hundred files (about 200 MB, or the files of
// a folder) with the install engine from Setup.pac (stored plain, bzip2 and
// best; the compressed ones also without decode-ahead), against copying the
// same files loose with CopyFileA, in the same run, with the peak working set
// of each install. Windows only (runs under Wine).
//
// usage: win_install_bench [CORPUS_FOLDER]
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/mount_table.h"
#include "core/package_writer.h"
#include "installer/executor.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class BenchContext : public installer::InstallContext {
public:
    explicit BenchContext(std::string target) : target_(std::move(target)) {}
    HWND Owner() override { return nullptr; }
    std::string Expand(std::string_view text) override {
        std::string out(text);
        const std::string token = "[TargetFolder]";
        for (size_t at; (at = out.find(token)) != std::string::npos;) out.replace(at, token.size(), target_);
        return out;
    }
    void KeepAlive() override {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }

private:
    std::string target_;
};

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// Processor seconds this process has used, all threads together.
double ProcessorSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    auto seconds = [](FILETIME t) { return (uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; };
    return seconds(kernel) + seconds(user);
}

size_t WorkingSet() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.WorkingSetSize : 0;
}

// The largest working set seen while it lives, sampled every few milliseconds.
class PeakWorkingSet {
public:
    PeakWorkingSet() : before_(WorkingSet()), peak_(before_) {
        sampler_ = std::thread([this] {
            while (!stop_) {
                peak_ = std::max<size_t>(peak_, WorkingSet());
                Sleep(2);
            }
        });
    }
    ~PeakWorkingSet() { Stop(); }
    void Stop() {
        if (sampler_.joinable()) {
            stop_ = true;
            sampler_.join();
            peak_ = std::max<size_t>(peak_, WorkingSet());
        }
    }
    double PeakMB() const { return peak_ / 1048576.0; }
    double GrowthMB() const { return (peak_ - before_) / 1048576.0; }

private:
    size_t before_;
    std::atomic<size_t> peak_;
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};

// A corpus file the operations can name: no "|" (the field separator).
bool Usable(const std::string& name) { return !name.empty() && name.find('|') == std::string::npos; }

}  // namespace

int main(int argc, char** argv) {
    fs::path root = fs::temp_directory_path() / "disc-install-bench";
    fs::remove_all(root);
    fs::path disc = root / "disc";
    fs::create_directories(disc / "payload");

    std::vector<core::PackInput> inputs;
    std::vector<fs::path> sources;  // each input's loose file
    installer::OperationList lines = {"create_folder|[TargetFolder]"};
    uint64_t total = 0;
    if (argc > 1) {
        // Every regular file of the folder, under its relative name.
        std::vector<fs::path> paths;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(argv[1], ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec)) paths.push_back(it->path());
        std::sort(paths.begin(), paths.end());
        std::set<std::string> folders;
        for (const fs::path& path : paths) {
            std::string name;
            for (const fs::path& part : fs::relative(path, argv[1])) {
                if (!name.empty()) {
                    folders.insert(name);
                    name += '\\';
                }
                name += part.string();
            }
            if (!Usable(name)) continue;
            inputs.push_back(core::PackInput::FromFile(name, path.string()));
            sources.push_back(path);
            total += fs::file_size(path, ec);
            lines.push_back("copy_file|" + name + "|[TargetFolder]\\" + name);
        }
        // Parents sort before their children.
        std::vector<std::string> made;
        for (const std::string& f : folders) made.push_back("create_folder|[TargetFolder]\\" + f);
        lines.insert(lines.begin() + 1, made.begin(), made.end());
        if (inputs.empty()) return std::printf("no files in %s\n", argv[1]), 1;
    }
    // Or a mixed payload: program-like bytes, text, and incompressible media.
    std::mt19937 rng(7);
    const char* const words[] = {"setup ", "install ", "folder ", "the ", "game ", "data ", "level ", "sound "};
    for (int i = 0; argc <= 1 && total < 200u << 20; ++i) {
        size_t size = 100000 + rng() % 1200000;
        std::vector<uint8_t> bytes(size);
        int kind = i % 3;
        for (size_t k = 0; k < size;) {
            if (kind == 0) {
                bytes[k] = uint8_t(rng() % 16 == 0 ? rng() : (k & 0xFF) ^ 0x90);
                ++k;
            } else if (kind == 1) {
                for (const char* w = words[rng() % 8]; *w && k < size; ++w) bytes[k++] = uint8_t(*w);
            } else {
                bytes[k++] = uint8_t(rng());
            }
        }
        std::string name = "dir" + std::to_string(i % 10) + "\\file" + std::to_string(i) + ".bin";
        fs::create_directories(disc / "payload" / ("dir" + std::to_string(i % 10)));
        FILE* f = std::fopen((disc / "payload" / ("dir" + std::to_string(i % 10)) / ("file" + std::to_string(i) + ".bin")).string().c_str(), "wb");
        std::fwrite(bytes.data(), 1, size, f);
        std::fclose(f);
        if (i < 10) lines.push_back("create_folder|[TargetFolder]\\dir" + std::to_string(i));
        lines.push_back("copy_file|" + name + "|[TargetFolder]\\" + name);
        // Packed from the file: the bench holds no payload, so that the working
        // set measured below is the install's.
        sources.push_back(disc / "payload" / ("dir" + std::to_string(i % 10)) / ("file" + std::to_string(i) + ".bin"));
        inputs.push_back(core::PackInput::FromFile(name, sources.back().string()));
        total += size;
    }
    std::printf("payload: %zu files, %.1f MB%s%s\n", inputs.size(), total / 1048576.0, argc > 1 ? " from " : "",
                argc > 1 ? argv[1] : "");

    std::string error;
    // Each method with the default chunk size, and bzip2 with the largest
    // chunks the writer makes (for the peak working set).
    const struct {
        core::PackMethod method;
        const char* file;
        uint32_t blockSize;
    } packages[] = {{core::PackMethod::None, "plain.pac", 0}, {core::PackMethod::Lzss, "lzss.pac", 0},
                    {core::PackMethod::Bzip2, "bzip2.pac", 0}, {core::PackMethod::Best, "best.pac", 0},
                    {core::PackMethod::Bzip2, "bzip2-8m.pac", core::kMaxWrittenBlockSize}};
    for (auto [method, file, blockSize] : packages) {
        core::PackOptions options;
        options.method = method;
        if (blockSize) options.blockSize = blockSize;
        if (!core::WritePackage((disc / file).string(), inputs, options, &error)) {
            std::printf("packing failed: %s\n", error.c_str());
            return 1;
        }
    }

    // Loose copy with CopyFileA, the baseline.
    auto start = Clock::now();
    fs::path loose = root / "loose";
    fs::create_directories(loose);
    for (size_t i = 0; i < inputs.size(); ++i) {
        fs::path to = loose.string() + "\\" + inputs[i].name;
        fs::create_directories(to.parent_path());
        CopyFileA(sources[i].string().c_str(), to.string().c_str(), FALSE);
    }
    double baseline = Seconds(start);
    std::printf("CopyFileA, loose files:  %6.2f s  %7.1f MB/s\n", baseline, total / 1048576.0 / baseline);

    // The same files read and written in 2 MB pieces, as any copy loop does.
    start = Clock::now();
    fs::path looped = root / "looped";
    std::vector<char> piece(2097152);
    for (size_t i = 0; i < inputs.size(); ++i) {
        fs::path to = looped.string() + "\\" + inputs[i].name;
        fs::create_directories(to.parent_path());
        HANDLE in = CreateFileA(sources[i].string().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                nullptr);
        HANDLE out = CreateFileA(to.string().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
        DWORD got = 0, put = 0;
        while (ReadFile(in, piece.data(), DWORD(piece.size()), &got, nullptr) && got > 0)
            WriteFile(out, piece.data(), got, &put, nullptr);
        CloseHandle(in);
        CloseHandle(out);
    }
    double loop = Seconds(start);
    std::printf("ReadFile/WriteFile loop: %6.2f s  %7.1f MB/s  %.2fx the loose copy\n", loop,
                total / 1048576.0 / loop, loop / baseline);

    // Each compressed package without decode-ahead first (as installs ran
    // before it), then with it.
    struct Install {
        const char* file;
        unsigned aheadThreads;
        double seconds = 0;
    } installs[] = {{"plain.pac", ~0u}, {"lzss.pac", ~0u}, {"bzip2.pac", 0}, {"bzip2.pac", ~0u},
                    {"best.pac", 0}, {"best.pac", ~0u}, {"bzip2-8m.pac", ~0u}};
    double worstPeak = 0;
    // Three rounds, the best of each kept: the figures are about the code, not
    // about a moment when another program had the processors.
    const size_t kinds = std::size(installs);
    for (size_t run = 0; run < 3 * kinds; ++run) {
        Install& install = installs[run % kinds];
        // As at start-up: the program's own resources, the disc folder, then the package.
        core::PackageFile::SetDecodeAheadDefault(install.aheadThreads);
        core::UnmountAll();
        core::Mount("<IntRes>", "Resource", false);
        core::Mount(disc.string().c_str(), "Physical", false);
        core::Mount((disc / install.file).string().c_str(), "Virtual", false);
        std::string label = std::string(install.file) + (install.aheadThreads ? "" : ", one thread");
        fs::path target = root / "target";
        BenchContext context(target.string());
        installer::OperationList undo;
        PeakWorkingSet memory;
        double processor = ProcessorSeconds();
        start = Clock::now();
        bool ok = installer::ExecuteOperations(context, lines, &undo, nullptr);
        double seconds = Seconds(start);
        install.seconds = run < kinds ? seconds : std::min(install.seconds, seconds);
        processor = ProcessorSeconds() - processor;
        memory.Stop();
        worstPeak = std::max(worstPeak, memory.PeakMB());
        // Processor time over the time on the clock: how many cores the
        // install kept busy (the sampler thread adds a little).
        std::printf("install from %-22s %6.2f s  %7.1f MB/s  %.2fx the loose copy, %.2f cores, peak working set %.1f MB "
                    "(+%.1f)%s\n",
                    label.c_str(), seconds, total / 1048576.0 / seconds, seconds / baseline, processor / seconds,
                    memory.PeakMB(), memory.GrowthMB(), ok ? "" : " (FAILED)");
        core::UnmountAll();
        fs::remove_all(target);
    }
    core::PackageFile::SetDecodeAheadDefault(~0u);
    std::printf("best of three rounds:\n");
    for (const Install& install : installs)
        std::printf("  %-22s %6.2f s  %.2fx the loose copy\n",
                    (std::string(install.file) + (install.aheadThreads ? "" : ", one thread")).c_str(), install.seconds,
                    install.seconds / baseline);
    std::printf("target: method 0 within 1.3x of the loose copy: %s\n", installs[0].seconds / baseline <= 1.3 ? "OK" : "MISSED");
    std::printf("target: LZSS within 2x of the loose copy: %.2fx %s\n", installs[1].seconds / baseline,
                installs[1].seconds / baseline <= 2 ? "OK" : "MISSED");
    for (int i : {2, 4})
        std::printf("target: decode-ahead from %s at least 1.8x faster than on one thread: %.2fx %s\n",
                    installs[i].file, installs[i].seconds / installs[i + 1].seconds,
                    installs[i].seconds / installs[i + 1].seconds >= 1.8 ? "OK" : "MISSED");
    std::printf("target: peak working set of every install below 64 MB: %.1f MB %s\n", worstPeak,
                worstPeak < 64 ? "OK" : "MISSED");

    // The journal's cost: the same install from the plain package with every
    // change journalled and flushed first (and the copied files stamped), as
    // the wizard runs it, against none; the best of nine rounds of each.
    core::UnmountAll();
    core::Mount("<IntRes>", "Resource", false);
    core::Mount(disc.string().c_str(), "Physical", false);
    core::Mount((disc / "plain.pac").string().c_str(), "Virtual", false);
    double best[2] = {1e9, 1e9};
    for (int round = 0; round < 9; ++round) {
        for (int journalled = 0; journalled < 2; ++journalled) {
            fs::path target = root / ("journal-" + std::to_string(round) + "-" + std::to_string(journalled));
            BenchContext context(target.string());
            installer::JournalFile journal;
            std::vector<std::string> stamps;
            installer::RunRecords records;
            if (journalled) {
                journal.Begin((root / "bench.journal").string(), {installer::JournalKind::kInstall, "Bench", false,
                                                                  target.string()});
                records = {&journal, &stamps};
            }
            installer::OperationList undo;
            start = Clock::now();
            installer::ExecuteOperations(context, lines, &undo, nullptr, records);
            double t = Seconds(start);
            if (t < best[journalled]) best[journalled] = t;
            journal.Remove();
            fs::remove_all(target);
        }
    }
    std::printf("journalled install:      %6.2f s  against %.2f s unjournalled: %.3fx (%+.1f %%)\n", best[1], best[0],
                best[1] / best[0], (best[1] / best[0] - 1) * 100);
    core::UnmountAll();
    fs::remove_all(root);
    return 0;
}

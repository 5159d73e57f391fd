// Start-up time of Setup.exe under Wine: from creating the process to its
// menu being on screen, for a small project in test mode (no splash wait),
// next to starting and closing an empty Win32 dialog program in the same run.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../tests/core/sample_project.h"
#include "tools/disctool/pe_resources.h"

namespace {

// Returns the running program's folder with its trailing backslash, found by cutting the module
// path after its last backslash.
std::string Folder() {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector, which main
// treats as failure.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Converts a performance-counter interval to seconds by dividing the tick difference by the
// counter frequency.
double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

// Called for each child window; returning FALSE stops the enumeration once the marker button's
// text is seen, and the found flag goes back through param.
BOOL CALLBACK HasMarker(HWND child, LPARAM param) {
    char text[64] = {};
    ::GetWindowTextA(child, text, sizeof text);
    if (std::string(text) != "$$_Qm_DummyButton_$$") return TRUE;
    *reinterpret_cast<bool*>(param) = true;
    return FALSE;
}

// Shared between MenuUp and FindMenu: pid picks the Setup process, and found stays null until its
// marked window shows.
struct Search {
    DWORD pid;
    HWND found;
};

// Skips top-level windows of other processes and hidden ones; a visible window of the process
// counts as the menu only if a child carries the marker, and returning FALSE then ends
// EnumWindows.
BOOL CALLBACK FindMenu(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid != search->pid || !::IsWindowVisible(hwnd)) return TRUE;
    bool marked = false;
    ::EnumChildWindows(hwnd, HasMarker, reinterpret_cast<LPARAM>(&marked));
    if (marked) search->found = hwnd;
    return !marked;
}

// The path is quoted so spaces in it survive, and the program starts in its own folder;
// CreateProcessA may write to the command line, hence the mutable buffer.
bool Start(const std::string& program, PROCESS_INFORMATION* process) {
    std::string line = "\"" + program + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::string folder = program.substr(0, program.find_last_of('\\'));
    return ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                            process) != FALSE;
}

// Waits at most 20 seconds for the process to end, then closes both handles whether it ended or
// not.
void Finish(PROCESS_INFORMATION& process) {
    ::WaitForSingleObject(process.hProcess, 20000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

// Seconds until the menu is visible; the menu is closed afterwards.
double MenuUp(const std::string& setup) {
    PROCESS_INFORMATION process = {};
    LARGE_INTEGER from, to;
    ::QueryPerformanceCounter(&from);
    if (!Start(setup, &process)) return -1;
    Search search{process.dwProcessId, nullptr};
    // Each pass waits 1 ms on the process, so the loop ends as soon as the menu is found or
    // Setup.exe exits.
    while (!search.found && ::WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT)
        ::EnumWindows(FindMenu, reinterpret_cast<LPARAM>(&search));
    ::QueryPerformanceCounter(&to);
    // Closing the menu lets the process end before the next run starts.
    if (search.found) ::PostMessageA(search.found, WM_SYSCOMMAND, SC_CLOSE, 0);
    DWORD code = 0;
    if (!search.found && ::GetExitCodeProcess(process.hProcess, &code))
        std::fprintf(stderr, "Setup.exe ended with %lu before its menu showed\n", static_cast<unsigned long>(code));
    Finish(process);
    // A run whose menu never showed reports -1, and that value still enters the median.
    return search.found ? Seconds(from, to) : -1;
}

// Seconds from start to end of the empty dialog program.
double EmptyDialog(const std::string& program) {
    PROCESS_INFORMATION process = {};
    LARGE_INTEGER from, to;
    ::QueryPerformanceCounter(&from);
    if (!Start(program, &process)) return -1;
    ::WaitForSingleObject(process.hProcess, 20000);
    ::QueryPerformanceCounter(&to);
    Finish(process);
    return Seconds(from, to);
}

// Sorts a copy and takes the middle element, the upper of the two middles for an even count; with
// the 7 runs here that is index 3, and the vector must not be empty.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    const std::string here = Folder();
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    const std::string disc = std::string(temp) + "startup-bench-disc\\";
    ::CreateDirectoryA(disc.c_str(), nullptr);

    // A sample project in test mode is serialized and stored as resource VGF 157 in a copy of
    // Setup.exe, which is written with dsetup.dll into a temporary disc folder.
    core::DataGroup project = testutil::SampleProject("StartupBench", 640, 400);
    project.SetValue("TestMode", core::DataValue(true));
    core::BinaryBuffer tree;
    project.WriteTo(tree);
    std::vector<uint8_t> program = ReadBytes(here + "Setup.exe");
    std::string error;
    if (program.empty() ||
        !pe::SetResource(&program, pe::ResourceId::Name("VGF"), pe::ResourceId::Number(157),
                         std::vector<uint8_t>(tree.Data(), tree.Data() + tree.Size()), &error)) {
        std::fprintf(stderr, "cannot make the bench disc: %s\n", error.c_str());
        return 1;
    }
    std::ofstream(disc + "Setup.exe", std::ios::binary)
        .write(reinterpret_cast<const char*>(program.data()), std::streamsize(program.size()));
    ::CopyFileA((here + "dsetup.dll").c_str(), (disc + "dsetup.dll").c_str(), FALSE);

    constexpr int kRuns = 7;
    std::vector<double> menu, empty;
    // These warm-up starts are not recorded, so every measured run finds the files already cached.
    MenuUp(disc + "Setup.exe");  // the first start warms the file cache
    EmptyDialog(here + "empty_dialog.exe");
    for (int i = 0; i < kRuns; ++i) {
        menu.push_back(MenuUp(disc + "Setup.exe"));
        empty.push_back(EmptyDialog(here + "empty_dialog.exe"));
    }
    std::printf("start-up, median of %d: Setup.exe menu visible (test mode, 640x400, 2 objects) %.3f s; "
                "empty dialog program started and closed %.3f s; ratio %.2f\n",
                kRuns, Median(menu), Median(empty), Median(menu) / Median(empty));
    ::DeleteFileA((disc + "Setup.exe").c_str());
    ::DeleteFileA((disc + "dsetup.dll").c_str());
    ::RemoveDirectoryA(disc.c_str());
    return 0;
}

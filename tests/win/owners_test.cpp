// The owners of handles, processes, the current directory, COM pointers and
// subclassed controls: each gives back what it holds exactly once.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/os/com_ptr.h"
#include "core/os/handle.h"
#include "core/os/process.h"
#include "core/os/shell_api.h"
#include "ui/subclass.h"

namespace {

namespace fs = std::filesystem;

bool IsOpenHandle(HANDLE handle) {
    DWORD flags = 0xdeadbeef;
    return ::GetHandleInformation(handle, &flags) != FALSE;
}

std::string TestsFolder() {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\'));
}

}  // namespace

TEST(UniqueHandleTest, ClosesOnceAndHandsOver) {
    HANDLE event = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(event);
    {
        core::os::UniqueHandle first(event);
        core::os::UniqueHandle second(std::move(first));
        EXPECT_FALSE(first.IsValid());
        EXPECT_EQ(second.Get(), event);
        EXPECT_TRUE(IsOpenHandle(event));
    }
    EXPECT_FALSE(IsOpenHandle(event));

    HANDLE kept = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    {
        core::os::UniqueHandle owner(kept);
        EXPECT_EQ(owner.Detach(), kept);
    }
    EXPECT_TRUE(IsOpenHandle(kept));
    core::os::UniqueHandle(kept).Close();

    // Both "no handle" values are empty and close as nothing.
    for (HANDLE none : {HANDLE(nullptr), INVALID_HANDLE_VALUE}) {
        core::os::UniqueHandle owner(none);
        EXPECT_FALSE(owner.IsValid());
        EXPECT_TRUE(owner.Close());
    }
}

TEST(UniqueHandleTest, PutClosesWhatItHeldAndTakesTheNewHandle) {
    HANDLE event = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(event);
    core::os::UniqueHandle readEnd(event), writeEnd;
    HANDLE* slot = readEnd.put();
    // Closed before the call fills the slot (the system may hand the same value out again).
    EXPECT_FALSE(IsOpenHandle(event));
    EXPECT_EQ(*slot, nullptr);
    ASSERT_TRUE(::CreatePipe(slot, writeEnd.put(), nullptr, 0));
    EXPECT_TRUE(readEnd.IsValid());
    EXPECT_TRUE(IsOpenHandle(readEnd.Get()));
    EXPECT_TRUE(IsOpenHandle(writeEnd.Get()));
}

TEST(CurrentDirectoryScopeTest, RestoresTheFolderItFound) {
    const fs::path before = fs::current_path();
    const fs::path elsewhere = fs::temp_directory_path();
    {
        core::os::CurrentDirectoryScope restore;
        EXPECT_EQ(fs::path(restore.Saved()), before);
        ASSERT_TRUE(::SetCurrentDirectoryA(elsewhere.string().c_str()));
    }
    EXPECT_EQ(fs::current_path(), before);
}

TEST(RunAndWaitTest, ExitCodesWorkingFolderAndFailures) {
    const std::string helper = "\"" + TestsFolder() + "\\action_helper.exe\"";
    const fs::path before = fs::current_path();
    const std::string temp = fs::temp_directory_path().string();
    static const struct {
        const char* arguments;
        bool inTemp;
        DWORD code;
    } cases[] = {{"exit 0", false, 0}, {"exit 7", true, 7}, {"exit 259", true, 259}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        core::os::ProcessStart start;
        start.commandLine = helper + " " + cases[i].arguments;
        if (cases[i].inTemp) start.workingFolder = temp;
        std::optional<DWORD> code = core::os::RunAndWait(start);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, cases[i].code);
        EXPECT_EQ(fs::current_path(), before);
    }
    core::os::ProcessStart missing;
    missing.commandLine = "\"" + TestsFolder() + "\\no_such_program.exe\"";
    missing.workingFolder = temp;
    EXPECT_FALSE(core::os::RunAndWait(missing).has_value());
    EXPECT_EQ(fs::current_path(), before);

    core::os::ProcessInformation process;
    EXPECT_FALSE(core::os::StartProcess(missing, &process));
    EXPECT_FALSE(process.Process());
    EXPECT_FALSE(process.Thread());
}

TEST(ProcessInformationTest, OwnsBothHandles) {
    core::os::ProcessStart start;
    start.commandLine = "\"" + TestsFolder() + "\\action_helper.exe\" exit 3";
    HANDLE processHandle = nullptr, threadHandle = nullptr;
    {
        core::os::ProcessInformation process;
        ASSERT_TRUE(core::os::StartProcess(start, &process));
        processHandle = process.Process();
        threadHandle = process.Thread();
        EXPECT_NE(process.ProcessId(), 0u);
        EXPECT_TRUE(IsOpenHandle(processHandle));
        EXPECT_TRUE(IsOpenHandle(threadHandle));
        process.CloseThread();
        EXPECT_FALSE(IsOpenHandle(threadHandle));
        EXPECT_EQ(core::os::WaitForExit(process), 3u);
    }
    EXPECT_FALSE(IsOpenHandle(processHandle));
}

namespace {

// Counts its references; the last release is seen in released.
class CountedObject : public IUnknown {
public:
    explicit CountedObject(int* released) : released_(released) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    ULONG STDMETHODCALLTYPE Release() override {
        if (--count_ == 0) ++*released_;
        return count_;
    }

private:
    ULONG count_ = 1;
    int* released_;
};

}  // namespace

TEST(ComPtrTest, ReleasesOnceAndHandsOver) {
    int released = 0;
    CountedObject object(&released);
    {
        core::os::ComPtr<IUnknown> first;
        *first.put() = &object;
        core::os::ComPtr<IUnknown> second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.Get(), &object);
        EXPECT_EQ(released, 0);
    }
    EXPECT_EQ(released, 1);
}

// COM on demand starts on the holder's thread with the first need, once, so
// that a shell object can be made there; it starts on no other thread and
// ends with the holder. Each case runs on a thread of its own, without COM.
TEST(ComOnDemandTest, StartsOnceOnItsThreadAndEndsWithIt) {
    std::thread([] {
        HRESULT otherThread = E_FAIL;
        {
            core::os::ComOnDemand com;
            core::os::ComPtr<IShellLinkA> link;
            EXPECT_TRUE(SUCCEEDED(
                core::os::CreateInProcessObject(CLSID_ShellLink, IID_IShellLinkA, link.put_void())));
            core::os::NeedCom();
            EXPECT_EQ(::CoInitialize(nullptr), S_FALSE) << "COM runs on the holder's thread";
            ::CoUninitialize();
            std::thread([&otherThread] {
                core::os::NeedCom();
                otherThread = ::CoInitialize(nullptr);
                if (SUCCEEDED(otherThread)) ::CoUninitialize();
            }).join();
        }
        EXPECT_EQ(otherThread, S_OK) << "a thread without the holder keeps COM as it was";
        // Started twice and ended once, COM would still run here.
        EXPECT_EQ(::CoInitialize(nullptr), S_OK) << "COM ended with the holder";
        ::CoUninitialize();
    }).join();
    std::thread([] {
        // No holder (the uninstaller, the tests): a need starts nothing.
        core::os::NeedCom();
        EXPECT_EQ(::CoInitialize(nullptr), S_OK);
        ::CoUninitialize();
    }).join();
}

namespace {

constexpr UINT kAnswer = WM_APP + 1, kThrow = WM_APP + 2;

// Answers kAnswer itself, throws on kThrow, leaves the rest to the control.
class TestControl : public ui::SubclassedControl {
public:
    int seen = 0;

protected:
    std::optional<LRESULT> OnMessage(HWND, UINT message, WPARAM, LPARAM) override {
        ++seen;
        if (message == kAnswer) return 42;
        if (message == kThrow) throw std::runtime_error("from a handler");
        return std::nullopt;
    }
};

}  // namespace

TEST(SubclassedControlTest, OneProcedureThatLetsNoExceptionOut) {
    HWND edit = ::CreateWindowExA(0, "EDIT", "text", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr,
                                  ::GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(edit);
    const WNDPROC own = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(edit, GWLP_WNDPROC));
    TestControl control;
    ASSERT_TRUE(control.Subclass(edit));
    EXPECT_EQ(::SendMessageA(edit, kAnswer, 0, 0), 42);
    // The exception stays on our side; the edit control's own answer to an
    // unknown message (0) comes back.
    EXPECT_EQ(::SendMessageA(edit, kThrow, 0, 0), 0);
    EXPECT_EQ(::SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0), 4);
    EXPECT_EQ(control.seen, 3);

    control.Unsubclass();
    EXPECT_EQ(reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(edit, GWLP_WNDPROC)), own);
    EXPECT_EQ(::SendMessageA(edit, kAnswer, 0, 0), 0);
    EXPECT_EQ(control.seen, 3);

    // A control destroyed while subclassed lets go by itself.
    ASSERT_TRUE(control.Subclass(edit));
    ::DestroyWindow(edit);
    EXPECT_FALSE(control.IsSubclassed());
}

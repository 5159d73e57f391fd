// Owners of kernel handles: each closes what it holds exactly once.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>

namespace core::os {

// A move-only owner of one kernel handle. Both null and INVALID_HANDLE_VALUE
// mean "none", as the API returns one or the other depending on the call.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    ~UniqueHandle() { Close(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Detach()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) Attach(other.Detach());
        return *this;
    }

    bool IsValid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    explicit operator bool() const { return IsValid(); }
    HANDLE Get() const { return handle_; }
    // Closes the handle held now and lends the slot to a call that returns a
    // handle through an out-parameter.
    HANDLE* put() {
        Close();
        return &handle_;
    }
    void Attach(HANDLE handle) {
        Close();
        handle_ = handle;
    }
    HANDLE Detach() {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    // False only when the system refused to close a handle that was held.
    bool Close() {
        if (!IsValid()) {
            handle_ = nullptr;
            return true;
        }
        BOOL closed = ::CloseHandle(handle_);
        handle_ = nullptr;
        return closed != FALSE;
    }

private:
    HANDLE handle_ = nullptr;
};

// Both handles CreateProcess hands back, closed together.
class ProcessInformation {
public:
    ProcessInformation() = default;
    ProcessInformation(const ProcessInformation&) = delete;
    ProcessInformation& operator=(const ProcessInformation&) = delete;
    ProcessInformation(ProcessInformation&&) = default;
    ProcessInformation& operator=(ProcessInformation&&) = default;

    // For CreateProcess: the filled record is taken over by the owners.
    class Slot {
    public:
        explicit Slot(ProcessInformation& owner) : owner_(owner) {}
        ~Slot() {
            owner_.process_.Attach(info_.hProcess);
            owner_.thread_.Attach(info_.hThread);
            owner_.id_ = info_.dwProcessId;
        }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        operator PROCESS_INFORMATION*() { return &info_; }

    private:
        ProcessInformation& owner_;
        PROCESS_INFORMATION info_ = {};
    };
    Slot put() {
        process_.Close();
        thread_.Close();
        return Slot(*this);
    }

    HANDLE Process() const { return process_.Get(); }
    HANDLE Thread() const { return thread_.Get(); }
    DWORD ProcessId() const { return id_; }
    void CloseThread() { thread_.Close(); }

private:
    UniqueHandle process_, thread_;
    DWORD id_ = 0;
};

// Restores the current directory it found when it goes out of scope.
class CurrentDirectoryScope {
public:
    CurrentDirectoryScope();
    ~CurrentDirectoryScope();
    CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
    CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;
    const std::string& Saved() const { return saved_; }

private:
    std::string saved_;
};

}  // namespace core::os

#endif  // _WIN32

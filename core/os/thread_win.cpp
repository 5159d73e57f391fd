/*
 * Provides the same primitives on Win32. The mutex is a critical section, the event is an
 * auto-reset kernel event, the semaphore is a kernel semaphore, and the thread comes from
 * CreateThread. Kernel objects sit in a UniqueHandle. If creation failed, Set, Release and Wait do
 * nothing, so Valid is the only way a caller learns of it. A thread's handle also serves as its
 * running flag: Join waits for the thread and then closes the handle.
 */
#include <windows.h>

#include "core/os/handle.h"
#include "core/os/thread.h"

namespace core::os {

struct Mutex::Impl {
    CRITICAL_SECTION section;
};

Mutex::Mutex() : impl_(new Impl) { InitializeCriticalSection(&impl_->section); }
Mutex::~Mutex() { DeleteCriticalSection(&impl_->section); }
void Mutex::Lock() { EnterCriticalSection(&impl_->section); }
void Mutex::Unlock() { LeaveCriticalSection(&impl_->section); }

struct Event::Impl {
    UniqueHandle handle;
};

// FALSE, FALSE makes the event auto-reset and unsignaled, as in the POSIX version.
Event::Event() : impl_(new Impl) { impl_->handle.Attach(CreateEventA(nullptr, FALSE, FALSE, nullptr)); }
Event::~Event() = default;
bool Event::Valid() const { return impl_->handle.IsValid(); }
void Event::Set() {
    if (impl_->handle) SetEvent(impl_->handle.Get());
}
void Event::Wait() {
    if (impl_->handle) WaitForSingleObject(impl_->handle.Get(), INFINITE);
}

struct Semaphore::Impl {
    UniqueHandle handle;
};

// The count starts at 0, so the first Wait blocks until a Release. 0x7FFFFFFF is the largest count
// a LONG can hold.
Semaphore::Semaphore() : impl_(new Impl) { impl_->handle.Attach(CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr)); }
Semaphore::~Semaphore() = default;
bool Semaphore::Valid() const { return impl_->handle.IsValid(); }
void Semaphore::Release() {
    if (impl_->handle) ReleaseSemaphore(impl_->handle.Get(), 1, nullptr);
}
void Semaphore::Wait() {
    if (impl_->handle) WaitForSingleObject(impl_->handle.Get(), INFINITE);
}

struct Thread::Impl {
    UniqueHandle handle;
    void (*body)(void*) = nullptr;
    void* argument = nullptr;
    static DWORD WINAPI Run(void* self) {
        auto* impl = static_cast<Impl*>(self);
        impl->body(impl->argument);
        return 0;
    }
};

Thread::Thread() : impl_(new Impl) {}
Thread::~Thread() { Join(); }

bool Thread::Start(void (*body)(void*), void* argument) {
    // A held handle means a started thread, so Start before Join fails.
    if (impl_->handle) return false;
    impl_->body = body;
    impl_->argument = argument;
    // A small reserve: the workers keep their buffers on the heap.
    impl_->handle.Attach(
        CreateThread(nullptr, 256 * 1024, Impl::Run, impl_.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    // If CreateThread fails, the handle stays invalid, so Running reports false.
    return impl_->handle.IsValid();
}

void Thread::Join() {
    if (!impl_->handle) return;
    WaitForSingleObject(impl_->handle.Get(), INFINITE);
    // Closing the handle resets Running and allows another Start.
    impl_->handle.Close();
}

bool Thread::Running() const { return impl_->handle.IsValid(); }

unsigned ProcessorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // A zero count is reported as 1.
    return info.dwNumberOfProcessors ? unsigned(info.dwNumberOfProcessors) : 1u;
}

}  // namespace core::os

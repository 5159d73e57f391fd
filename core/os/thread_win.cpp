#include <windows.h>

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
    HANDLE handle = nullptr;
};

Event::Event() : impl_(new Impl) { impl_->handle = CreateEventA(nullptr, FALSE, FALSE, nullptr); }
Event::~Event() {
    if (impl_->handle) CloseHandle(impl_->handle);
}
bool Event::Valid() const { return impl_->handle != nullptr; }
void Event::Set() {
    if (impl_->handle) SetEvent(impl_->handle);
}
void Event::Wait() {
    if (impl_->handle) WaitForSingleObject(impl_->handle, INFINITE);
}

struct Semaphore::Impl {
    HANDLE handle = nullptr;
};

Semaphore::Semaphore() : impl_(new Impl) { impl_->handle = CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr); }
Semaphore::~Semaphore() {
    if (impl_->handle) CloseHandle(impl_->handle);
}
bool Semaphore::Valid() const { return impl_->handle != nullptr; }
void Semaphore::Release() {
    if (impl_->handle) ReleaseSemaphore(impl_->handle, 1, nullptr);
}
void Semaphore::Wait() {
    if (impl_->handle) WaitForSingleObject(impl_->handle, INFINITE);
}

struct Thread::Impl {
    HANDLE handle = nullptr;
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
    if (impl_->handle) return false;
    impl_->body = body;
    impl_->argument = argument;
    // A small reserve: the workers keep their buffers on the heap.
    impl_->handle = CreateThread(nullptr, 256 * 1024, Impl::Run, impl_.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    return impl_->handle != nullptr;
}

void Thread::Join() {
    if (!impl_->handle) return;
    WaitForSingleObject(impl_->handle, INFINITE);
    CloseHandle(impl_->handle);
    impl_->handle = nullptr;
}

bool Thread::Running() const { return impl_->handle != nullptr; }

unsigned ProcessorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors ? unsigned(info.dwNumberOfProcessors) : 1u;
}

}  // namespace core::os

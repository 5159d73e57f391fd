/*
 * Implements a mutex, an auto-resetting event, a counting semaphore, a joinable thread and a
 * processor count on POSIX threads. Each object keeps its pthread state in a heap Impl held by
 * impl_. Event and Semaphore pair a mutex with a condition variable and a flag or count, and their
 * waiters loop on that value, so a spurious wakeup goes back to waiting. Thread::Start hands the
 * Impl itself to the new thread, which calls the stored body with its argument. Join waits for it
 * and clears running, and the destructor joins.
 */
#include <pthread.h>
#include <unistd.h>

#include "core/os/thread.h"

namespace core::os {

struct Mutex::Impl {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};

Mutex::Mutex() : impl_(new Impl) {}
Mutex::~Mutex() { pthread_mutex_destroy(&impl_->mutex); }
void Mutex::Lock() { pthread_mutex_lock(&impl_->mutex); }
void Mutex::Unlock() { pthread_mutex_unlock(&impl_->mutex); }

struct Event::Impl {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    bool signaled = false;
};

Event::Event() : impl_(new Impl) {}
Event::~Event() {
    pthread_cond_destroy(&impl_->cond);
    pthread_mutex_destroy(&impl_->mutex);
}
// The static initializers return no error, so an Event is reported valid as soon as it is built.
bool Event::Valid() const { return true; }
void Event::Set() {
    pthread_mutex_lock(&impl_->mutex);
    impl_->signaled = true;
    // One Set wakes at most one waiter, and Wait clears the flag, so two Sets before any Wait let
    // only one Wait through.
    pthread_cond_signal(&impl_->cond);
    pthread_mutex_unlock(&impl_->mutex);
}
void Event::Wait() {
    pthread_mutex_lock(&impl_->mutex);
    while (!impl_->signaled) pthread_cond_wait(&impl_->cond, &impl_->mutex);
    impl_->signaled = false;
    pthread_mutex_unlock(&impl_->mutex);
}

struct Semaphore::Impl {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    unsigned count = 0;
};

Semaphore::Semaphore() : impl_(new Impl) {}
Semaphore::~Semaphore() {
    pthread_cond_destroy(&impl_->cond);
    pthread_mutex_destroy(&impl_->mutex);
}
bool Semaphore::Valid() const { return true; }
void Semaphore::Release() {
    pthread_mutex_lock(&impl_->mutex);
    ++impl_->count;
    pthread_cond_signal(&impl_->cond);
    pthread_mutex_unlock(&impl_->mutex);
}
void Semaphore::Wait() {
    pthread_mutex_lock(&impl_->mutex);
    while (impl_->count == 0) pthread_cond_wait(&impl_->cond, &impl_->mutex);
    --impl_->count;
    pthread_mutex_unlock(&impl_->mutex);
}

struct Thread::Impl {
    pthread_t thread{};
    bool running = false;
    void (*body)(void*) = nullptr;
    void* argument = nullptr;
    static void* Run(void* self) {
        auto* impl = static_cast<Impl*>(self);
        impl->body(impl->argument);
        return nullptr;
    }
};

Thread::Thread() : impl_(new Impl) {}
Thread::~Thread() { Join(); }

bool Thread::Start(void (*body)(void*), void* argument) {
    // A second Start while running fails and leaves body and argument as they were. They are
    // stored before pthread_create so that Run finds them.
    if (impl_->running) return false;
    impl_->body = body;
    impl_->argument = argument;
    // The thread receives impl_.get(), so the Impl must outlive it, which the destructor's Join
    // provides. running is set only when pthread_create returns 0.
    impl_->running = pthread_create(&impl_->thread, nullptr, Impl::Run, impl_.get()) == 0;
    return impl_->running;
}

void Thread::Join() {
    if (!impl_->running) return;
    pthread_join(impl_->thread, nullptr);
    // Clearing running lets Start be called again and makes a second Join return at once.
    impl_->running = false;
}

bool Thread::Running() const { return impl_->running; }

unsigned ProcessorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, so callers get at least 1.
    return n > 0 ? unsigned(n) : 1u;
}

}  // namespace core::os

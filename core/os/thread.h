// Worker threads and what they share. The shipping programs run on XP and
// link a C++ runtime without std::thread, so Windows gets threads, critical
// sections and auto-reset events (condition variables came with Vista); the
// host build has POSIX twins of the same few calls.
#pragma once

#include <memory>

namespace core::os {

class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void Lock();
    void Unlock();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class MutexLock {
public:
    explicit MutexLock(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~MutexLock() { mutex_.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex_;
};

// Auto-reset: Set releases one waiter, or the next Wait when nobody waits, so
// a Set between a check and the Wait that follows it is never lost.
class Event {
public:
    Event();
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    // False when the event could not be made; Set and Wait then do nothing.
    bool Valid() const;
    void Set();
    void Wait();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A count of wake-ups: each Release lets one Wait through, now or later, so
// that several in a row wake as many waiters (an event would merge them).
class Semaphore {
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
    bool Valid() const;
    void Release();
    void Wait();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One thread running body(argument); the destructor waits for it to end.
class Thread {
public:
    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    bool Start(void (*body)(void*), void* argument);
    void Join();
    bool Running() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Processors the program may run on, at least 1.
unsigned ProcessorCount();

}  // namespace core::os

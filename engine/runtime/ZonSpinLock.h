#pragma once

// A sleeping spin lock over a 32-bit word that belongs to the guarded
// structure (0 free, 1 taken). A waiter sleeps 1 ms between attempts. Not
// recursive: a thread that holds the word and asks again through a second
// holder waits forever, so never nest it. Guards short sections only.

#include <cstdint>

class CZonSpinLock
{
public:
    // With acquire set, waits until the word is taken. A null word guards
    // nothing: the holder counts as held without touching memory.
    explicit CZonSpinLock(int32_t* word, bool acquire = true);
    ~CZonSpinLock();

    CZonSpinLock(const CZonSpinLock&) = delete;
    CZonSpinLock& operator=(const CZonSpinLock&) = delete;

    // True at once when already held; otherwise one attempt, repeated every
    // 1 ms while wait is set.
    bool Lock(bool wait = true);
    // Frees the word. False (and still held) when the word was not 1.
    bool Unlock();

    bool IsHeld() const { return held; }

private:
    bool TryTake();

    int32_t* m_word;
    bool held;
};

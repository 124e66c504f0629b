/*
 * Tests the intrusive reference count of CCountedObject and the CCountedPtr holder. Probe keeps
 * hook and destruction counts in storage that outlives the object, so a test can tell whether the
 * last Release deleted it. The tests pin that an object on a thread's stack starts at 1 and is
 * never deleted by Release. A heap object starts at 0, gets OnFirstReference on its first AddRef,
 * and is deleted when its count returns to 0. The pointer tests check that copying, moving,
 * assigning, Detach and Attach keep the count balanced, including through a shared virtual base
 * and across threads.
 */
#include "CCountedObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{

// Records its hook calls and its destruction in counters that outlive it.
struct Probe
{
    int firstReferences = 0;
    int destroyed = 0;
};

class ProbeObject : public virtual CCountedObject
{
public:
    explicit ProbeObject(Probe& probe) : m_probe(probe) {}
    ~ProbeObject() override { ++m_probe.destroyed; }
    // Runs only on the 0-to-1 step of a heap object; the stack test expects it never to run.
    void OnFirstReference() override { ++m_probe.firstReferences; }

private:
    Probe& m_probe;
};

// Two counted bases sharing one virtual CCountedObject, with the counted part
// at another place in the object than the start.
class PartA : public virtual CCountedObject
{
public:
    int a = 1;
};
class PartB : public virtual CCountedObject
{
public:
    int b = 2;
};
// Both bases inherit CCountedObject virtually, so Joined holds a single count that PartA and PartB
// pointers share.
class Joined : public PartA, public PartB
{
public:
    explicit Joined(Probe& probe) : m_probe(probe) {}
    ~Joined() override { ++m_probe.destroyed; }

private:
    Probe& m_probe;
};

// Holds the only reference to another object.
class Holder : public virtual CCountedObject
{
public:
    CCountedPtr<ProbeObject> inner;
};

TEST(CCountedObjectTest, StackObjectStartsAtOneAndSurvivesItsReleases)
{
    Probe probe;
    {
        ProbeObject local(probe);
        EXPECT_EQ(local.GetRefCount(), 1);
        // The stack object starts at 1, so AddRef gives 2 and Release gives back 1 without
        // deleting it.
        EXPECT_EQ(local.AddRef(), 2);
        EXPECT_EQ(local.Release(), 1);
        EXPECT_EQ(probe.destroyed, 0);
        {
            // The pointer adds a reference on construction and drops it at scope end, back to 1; a
            // stack object is freed only when its scope ends.
            CCountedPtr<ProbeObject> ptr(&local);
            EXPECT_EQ(local.GetRefCount(), 2);
        }
        EXPECT_EQ(local.GetRefCount(), 1);
        EXPECT_EQ(probe.destroyed, 0);
        EXPECT_EQ(probe.firstReferences, 0);
    }
    EXPECT_EQ(probe.destroyed, 1);
}

TEST(CCountedObjectTest, HeapObjectCountsFromZeroAndLastReleaseDeletes)
{
    Probe probe;
    auto* object = new ProbeObject(probe);
    // Heap objects start at 0, so the first AddRef returns 1 and fires OnFirstReference exactly
    // once.
    EXPECT_EQ(object->GetRefCount(), 0);
    EXPECT_EQ(object->AddRef(), 1);
    EXPECT_EQ(probe.firstReferences, 1);
    EXPECT_EQ(object->AddRef(), 2);
    EXPECT_EQ(probe.firstReferences, 1);
    EXPECT_EQ(object->Release(), 1);
    EXPECT_EQ(probe.destroyed, 0);
    // The Release that reaches 0 deletes the heap object, which the destroyed counter shows.
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(probe.destroyed, 1);
}

TEST(CCountedObjectTest, ObjectsOnAnotherThreadFollowThatThreadsStack)
{
    int32_t stackCount = -1;
    int32_t heapCount = -1;
    std::thread worker(
        [&]
        {
            CCountedObject local;
            // The stack check follows the thread the object lives on: 1 on the worker's stack and
            // 0 for its heap object.
            stackCount = local.GetRefCount();
            auto heap = std::make_unique<CCountedObject>();
            heapCount = heap->GetRefCount();
        });
    worker.join();
    EXPECT_EQ(stackCount, 1);
    EXPECT_EQ(heapCount, 0);
}

TEST(CCountedObjectTest, BaseOperationsHaveTheirFixedResults)
{
    CCountedObject base;
    EXPECT_EQ(base.QuerySize(1), 0);
    EXPECT_EQ(base.QueryState(), 0);
    EXPECT_EQ(base.QueryLimit(), 10000000000LL);
    base.Notify();

    CCountedObject* created = nullptr;
    // The created instance already holds the caller's reference (count 1), and its Release to 0
    // frees it.
    base.CreateInstance(&created);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetRefCount(), 1);
    EXPECT_EQ(created->Release(), 0);

    // A copy counts on its own.
    auto* copy = new CCountedObject(base);
    // A copy on the heap starts at 0 rather than taking the source's count; the AddRef and Release
    // that follow free it.
    EXPECT_EQ(copy->GetRefCount(), 0);
    copy->AddRef();
    copy->Release();
}

TEST(CCountedPtrTest, StoringResettingAndCopyingBalanceTheCount)
{
    Probe probe;
    auto* first = new ProbeObject(probe);
    auto* second = new ProbeObject(probe);
    {
        CCountedPtr<ProbeObject> ptr;
        EXPECT_FALSE(ptr);
        ptr.Release(); // empty: nothing happens

        ptr = first;
        EXPECT_EQ(first->GetRefCount(), 1);
        // Assigning the pointer already held neither adds nor drops a reference.
        ptr = first; // same object: nothing happens
        EXPECT_EQ(first->GetRefCount(), 1);

        CCountedPtr<ProbeObject> copy(ptr);
        EXPECT_EQ(first->GetRefCount(), 2);
        // The move takes over copy's reference: copy ends empty and the count stays at 2.
        CCountedPtr<ProbeObject> moved(std::move(copy));
        EXPECT_FALSE(copy);
        EXPECT_EQ(first->GetRefCount(), 2);

        // Taken by hand so that second's count never falls to 0 while the test still checks it.
        second->AddRef(); // keep second alive across the test
        ptr = second;
        // Assigning second drops ptr's reference to first, so only moved still holds first.
        EXPECT_EQ(first->GetRefCount(), 1);
        EXPECT_EQ(second->GetRefCount(), 2);

        moved.Release();
        EXPECT_FALSE(moved);
        // Releasing moved takes first from 1 to 0, which deletes it.
        EXPECT_EQ(probe.destroyed, 1); // first is gone

        CCountedPtr<CCountedObject> widened(ptr);
        // 3 counts ptr, widened and the AddRef taken by hand.
        EXPECT_EQ(second->GetRefCount(), 3);
        EXPECT_TRUE(widened == ptr);
    }
    // Leaving the scope drops ptr and widened, which leaves the reference taken by hand.
    EXPECT_EQ(second->GetRefCount(), 1);
    EXPECT_EQ(second->Release(), 0);
    EXPECT_EQ(probe.destroyed, 2);
}

TEST(CCountedPtrTest, DetachAndAttachHandOverAReference)
{
    Probe probe;
    CCountedPtr<ProbeObject> ptr(new ProbeObject(probe));
    // Detach hands out the pointer without calling Release, so the count stays at 1.
    ProbeObject* raw = ptr.Detach();
    EXPECT_FALSE(ptr);
    EXPECT_EQ(raw->GetRefCount(), 1);
    CCountedPtr<ProbeObject> other;
    // Attach adopts the reference without AddRef, so the count is still 1 and other's Release
    // deletes the object.
    other.Attach(raw);
    EXPECT_EQ(raw->GetRefCount(), 1);
    other.Release();
    EXPECT_EQ(probe.destroyed, 1);
}

TEST(CCountedPtrTest, ReachesAVirtualBaseAwayFromTheObjectStart)
{
    Probe probe;
    auto* joined = new Joined(probe);
    {
        CCountedPtr<PartA> a(joined);
        CCountedPtr<PartB> b(joined);
        // Each pointer adds one to the shared count, and the PartB pointer still reads its own
        // member correctly.
        EXPECT_EQ(joined->GetRefCount(), 2);
        EXPECT_EQ(b->b, 2);
    }
    EXPECT_EQ(probe.destroyed, 1);
}

TEST(CCountedPtrTest, ReplacingTheOnlyHolderOfTheNewObjectIsSafe)
{
    Probe probe;
    auto* holder = new Holder();
    // inner adopts the new object at count 1; holder is its only owner.
    holder->inner = new ProbeObject(probe);
    CCountedPtr<CCountedObject> ptr(holder);
    // ptr drops holder, which held the only other reference to inner; the
    // new reference is taken first, so inner survives.
    ptr = holder->inner.Get();
    EXPECT_EQ(probe.destroyed, 0);
    // After the assignment inner has only ptr's reference: holder was destroyed and released its
    // member.
    EXPECT_EQ(ptr->GetRefCount(), 1);
    ptr.Release();
    EXPECT_EQ(probe.destroyed, 1);
}

TEST(CCountedPtrTest, ConcurrentReferencesBalance)
{
    Probe probe;
    CCountedPtr<ProbeObject> shared(new ProbeObject(probe));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&shared]
            {
                for (int i = 0; i < 10000; ++i)
                {
                    // Four threads each copy and drop the pointer 10000 times; any lost increment
                    // or decrement would leave the count away from 1.
                    CCountedPtr<ProbeObject> local(shared);
                }
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(shared->GetRefCount(), 1);
    shared.Release();
    EXPECT_EQ(probe.destroyed, 1);
}

} // namespace

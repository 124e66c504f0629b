/*
 * Checks CCoefficientsCache, which hands out one shared, counted coefficient table per
 * CResamplingFilterSpec, and the hash table behind it. Get designs a table the first time a spec
 * is asked for and returns the same object for equal specs. Float and double tables are kept
 * apart, and CoefficientsCacheGet reaches a shared cache for each type. The table grows to a
 * larger capacity when it passes its limit, keeps the replaced storage until the next growth, and
 * must give every thread the same table for a spec even while it grows.
 * CSampleRateConverterExactBase takes its table from the shared cache.
 */
#include "CCoefficientsCache.h"

#include "CSampleRateConverterExactBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

// Cheap specs for filling a cache: one phase each.
CResamplingFilterSpec SmallSpec(int32_t k)
{
    // M is 1 + k, so every k gives a distinct spec; L cycles through 1 to 3 and N is 8.
    return CResamplingFilterSpec(HannWindow, 1 + k % 3, 1 + k, 8);
}

} // namespace

TEST(CoefficientsCache, EqualSpecsShareOneTableAndOthersDoNot)
{
    CCoefficientsCache<double> cache;
    // A new cache has no storage until its first Get.
    EXPECT_EQ(cache.GetCapacity(), 0);
    const CResamplingFilterSpec spec(BlackmanWindow, 160, 147, 48);
    auto first = cache.Get(spec);
    auto second = cache.Get(CResamplingFilterSpec(BlackmanWindow, 160, 147, 48));
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(static_cast<const CResamplingFilterSpec&>(*first), spec);
    // The slot holds one reference, each caller one more.
    EXPECT_EQ(first->GetRefCount(), 3);
    // A different tap count or window gives a different table. These temporaries are released at
    // once, leaving only the slots' references.
    EXPECT_NE(cache.Get(CResamplingFilterSpec(BlackmanWindow, 160, 147, 120)).Get(), first.Get());
    EXPECT_NE(cache.Get(CResamplingFilterSpec(HannWindow, 160, 147, 48)).Get(), first.Get());
    // The first insertion set the capacity to 389, and three specs are now stored.
    EXPECT_EQ(cache.GetCapacity(), 389);
    EXPECT_EQ(cache.GetCount(), 3);
}

TEST(CoefficientsCache, FloatAndDoubleTablesLiveInTheirOwnCaches)
{
    const CResamplingFilterSpec spec(BlackmanWindow, 147, 160, 48);
    auto floats = CoefficientsCacheGet<float>(spec);
    auto doubles = CoefficientsCacheGet<double>(spec);
    ASSERT_TRUE(floats && doubles);
    EXPECT_NE(static_cast<const void*>(floats.Get()), static_cast<const void*>(doubles.Get()));
    EXPECT_EQ(CoefficientsCacheGet<float>(spec).Get(), floats.Get());
    // Tap 23 of the float table matches the double tap rounded to float.
    EXPECT_EQ(floats->GetRow(0)[23], static_cast<float>(doubles->GetRow(0)[23]));
}

TEST(CoefficientsCache, GrowsFrom389To769AtThe39thSpecAndKeepsEveryEntry)
{
    CCoefficientsCache<float> cache;
    std::vector<CCountedPtr<TResamplingFilterCoefficientsCache<float>>> tables;
    for (int32_t k = 0; k < 38; ++k)
    {
        tables.push_back(cache.Get(SmallSpec(k)));
    }
    // 38 specs fit a capacity of 389, and the 39th grows it to 769. The limits 38 and 76 equal a
    // tenth of 389 and 769, rounded down.
    EXPECT_EQ(cache.GetCapacity(), 389);
    EXPECT_EQ(cache.GetCount(), 38);
    tables.push_back(cache.Get(SmallSpec(38)));
    EXPECT_EQ(cache.GetCapacity(), 769);
    EXPECT_EQ(cache.GetCount(), 39);
    // Every spec still finds its original table after the growth, and asking again adds no entry.
    for (int32_t k = 0; k < 39; ++k)
    {
        EXPECT_EQ(cache.Get(SmallSpec(k)).Get(), tables[k].Get()) << k;
    }
    EXPECT_EQ(cache.GetCount(), 39);
    // 77 entries pass the new limit of 76.
    for (int32_t k = 39; k < 77; ++k)
    {
        cache.Get(SmallSpec(k));
    }
    EXPECT_EQ(cache.GetCapacity(), 1543);
    EXPECT_EQ(cache.Get(SmallSpec(0)).Get(), tables[0].Get());
}

TEST(CoefficientsCache, RefusedSpecsLeaveTheCacheAsItWas)
{
    CCoefficientsCache<double> cache;
    cache.Get(SmallSpec(1));
    for (const CResamplingFilterSpec& spec :
         {CResamplingFilterSpec(BlackmanWindow, 96000, 88201, 48), CResamplingFilterSpec(),
          CResamplingFilterSpec::Deleted(), CResamplingFilterSpec(BlackmanWindow, 2, 1, 20)})
    {
        // Each refused spec throws an int32_t status and leaves no entry behind.
        EXPECT_THROW(cache.Get(spec), int32_t);
    }
    EXPECT_EQ(cache.GetCount(), 1);
    // The locks are free again.
    EXPECT_TRUE(cache.Get(SmallSpec(2)));
}

TEST(CoefficientsTable, InsertReportsReplacementOfAnExistingSlot)
{
    CCoefficientsTable<double> table(200);
    CCountedPtr<TResamplingFilterCoefficientsCache<double>> a(new TResamplingFilterCoefficientsCache<double>());
    CCountedPtr<TResamplingFilterCoefficientsCache<double>> b(new TResamplingFilterCoefficientsCache<double>());
    const CResamplingFilterSpec spec(BlackmanWindow, 2, 3, 8);
    // Insert returns false for a new slot and true when it replaces one. The replaced table a
    // drops back to its local reference alone, and the count stays 1.
    EXPECT_FALSE(table.Insert(spec, a.Get()));
    EXPECT_EQ(table.Find(spec).Get(), a.Get());
    EXPECT_TRUE(table.Insert(spec, b.Get()));
    EXPECT_EQ(table.Find(spec).Get(), b.Get());
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(table.GetCount(), 1);
    EXPECT_FALSE(table.Find(CResamplingFilterSpec(BlackmanWindow, 2, 3, 16)));
}

TEST(CoefficientsTable, GrowthKeepsTheReplacedTableUntilTheNext)
{
    CCoefficientsTable<double> table(53);
    CCountedPtr<TResamplingFilterCoefficientsCache<double>> a(new TResamplingFilterCoefficientsCache<double>());
    table.Insert(SmallSpec(0), a.Get());
    EXPECT_EQ(table.GetRetired(), nullptr);
    // Growing a 53-slot table for 90 entries gives capacity 97, and the old storage is kept as
    // retired. The table a is now held by the local pointer, the new storage and the retired
    // storage, which makes 3.
    table.Grow(90);
    EXPECT_EQ(table.GetCapacity(), 97);
    ASSERT_NE(table.GetRetired(), nullptr);
    EXPECT_EQ(table.GetRetired()->capacity, 53);
    EXPECT_EQ(a->GetRefCount(), 3);
    // The next growth retires the 97-slot storage and frees the 53-slot one, so a's count is still
    // 3.
    table.Grow(100);
    EXPECT_EQ(table.GetRetired()->capacity, 97);
    EXPECT_EQ(a->GetRefCount(), 3);
    EXPECT_EQ(table.Find(SmallSpec(0)).Get(), a.Get());
}

TEST(CoefficientsCache, ConcurrentRequestsShareOneDesignPerSpec)
{
    CCoefficientsCache<float> cache;
    constexpr int kThreads = 6;
    constexpr int kSpecs = 50; // grows once while the threads race
    std::vector<std::vector<const void*>> seen(kThreads, std::vector<const void*>(kSpecs));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                // Each thread waits until all six have started, so that their requests overlap.
                ready.fetch_add(1);
                while (ready.load() < kThreads)
                {
                    std::this_thread::yield();
                }
                for (int i = 0; i < kSpecs; ++i)
                {
                    // 7 shares no factor with 50, so i × 7 + t × 13 mod 50 visits each spec once
                    // per thread, starting from a different spec.
                    const int k = (i * 7 + t * 13) % kSpecs; // every spec, in another order per thread
                    auto table = cache.Get(SmallSpec(k));
                    // Readers use the finished table without a lock.
                    volatile float tap = table->GetRow(0)[0];
                    (void)tap;
                    seen[t][k] = table.Get();
                }
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(cache.GetCount(), kSpecs);
    // 50 entries pass the limit of 38 once, so the cache ends at 769.
    EXPECT_EQ(cache.GetCapacity(), 769);
    for (int k = 0; k < kSpecs; ++k)
    {
        for (int t = 1; t < kThreads; ++t)
        {
            // Every thread saw the same table for each spec, so no spec was designed into two
            // tables during the race.
            EXPECT_EQ(seen[t][k], seen[0][k]) << "spec " << k;
        }
    }
}

TEST(SampleRateConverterExactBase, HoldsExactlyOneSharedTable)
{
    const CResamplingFilterSpec spec(BlackmanWindow, 160, 147, 48);
    const void* shared = nullptr;
    {
        CSampleRateConverterExactBase first(spec, true);
        CSampleRateConverterExactBase second(spec, true);
        // With true as the second constructor argument the converter uses double coefficients, and
        // the float pointer stays null.
        ASSERT_TRUE(first.UsesDoubleCoefficients());
        EXPECT_EQ(first.GetFloatCoefficients(), nullptr);
        ASSERT_NE(first.GetDoubleCoefficients(), nullptr);
        EXPECT_EQ(first.GetDoubleCoefficients(), second.GetDoubleCoefficients());
        EXPECT_EQ(static_cast<const CResamplingFilterSpec&>(first), spec);
        shared = first.GetDoubleCoefficients();
        // The cache slot plus the two converters makes 3.
        EXPECT_EQ(first.GetDoubleCoefficients()->GetRefCount(), 3);

        CSampleRateConverterExactBase floats(spec, false);
        EXPECT_FALSE(floats.UsesDoubleCoefficients());
        ASSERT_NE(floats.GetFloatCoefficients(), nullptr);
        EXPECT_EQ(floats.GetDoubleCoefficients(), nullptr);
    }
    // Only the cache's reference is left.
    auto again = CoefficientsCacheGet<double>(spec);
    EXPECT_EQ(again.Get(), shared);
    // The cache slot and again make 2, so the converters released their references.
    EXPECT_EQ(again->GetRefCount(), 2);
}

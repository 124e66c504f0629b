#pragma once

// The process-wide caches of designed resampling filters, one for float and
// one for double coefficients. A spec is designed once per type on its first
// request; every later request with an equal spec shares that table. Any
// thread may ask; a request takes the cache's spin lock for its whole
// lookup (and the design on a miss), so it belongs where chains are built,
// never on an audio path. Tables stay in the cache until the process ends.

#include "CCoefficientsTable.h"
#include "CResamplingFilterSpec.h"
#include "TResamplingFilterCoefficientsCache.h"

#include <cstdint>

template <class T>
class CCoefficientsCache
{
public:
    using Reference = CCountedPtr<TResamplingFilterCoefficientsCache<T>>;

    // Slots of a cache's first hash table (ZonHash_NextPrime(200) = 389).
    static constexpr int32_t kInitialCapacity = 200;

    CCoefficientsCache() = default;
    ~CCoefficientsCache() { delete m_table; }
    CCoefficientsCache(const CCoefficientsCache&) = delete;
    CCoefficientsCache& operator=(const CCoefficientsCache&) = delete;

    // The shared table for spec, designed on the first request. Never null.
    // A spec that cannot be designed (CResamplingFilterSpec::IsDesignable)
    // is logged and thrown as kResamplingFilterErrParameter; exhausted
    // memory propagates as std::bad_alloc. Either way the cache is left as
    // it was and its locks are free.
    Reference Get(const CResamplingFilterSpec& spec);

    // For diagnostics and tests: slots of the current hash table (0 before
    // the first request) and slots in use.
    int32_t GetCapacity();
    int32_t GetCount();

private:
    int32_t m_lock = 0;
    CCoefficientsTable<T>* m_table = nullptr;
};

extern template class CCoefficientsCache<float>;
extern template class CCoefficientsCache<double>;

// The process-wide cache of type T, created empty on first use and never
// torn down.
template <class T>
CCoefficientsCache<T>& GetCoefficientsCache();

// GetCoefficientsCache<T>().Get(spec).
template <class T>
CCountedPtr<TResamplingFilterCoefficientsCache<T>> CoefficientsCacheGet(const CResamplingFilterSpec& spec);

extern template CCoefficientsCache<float>& GetCoefficientsCache<float>();
extern template CCoefficientsCache<double>& GetCoefficientsCache<double>();
extern template CCountedPtr<TResamplingFilterCoefficientsCache<float>>
CoefficientsCacheGet<float>(const CResamplingFilterSpec&);
extern template CCountedPtr<TResamplingFilterCoefficientsCache<double>>
CoefficientsCacheGet<double>(const CResamplingFilterSpec&);

#include "CCoefficientsCache.h"

#include "DesignCoefficients.h"
#include "ZonLog.h"
#include "ZonSpinLock.h"

// The cache serves the audio converter's sample-rate conversion.
ZON_LOG_CHANNEL("ZRAVAudioConverter");

template <class T>
typename CCoefficientsCache<T>::Reference CCoefficientsCache<T>::Get(const CResamplingFilterSpec& spec)
{
    const char* reason = nullptr;
    if (!spec.IsDesignable(&reason))
    {
        ZON_ERR("CoefficientsCacheGet", "refused filter L %d M %d N %d: %s", spec.L, spec.M, spec.N, reason);
        throw kResamplingFilterErrParameter;
    }
    // Every lookup holds the lock: a lookup without it could read a hash
    // table that a second growth is freeing.
    CZonSpinLock lock(&m_lock);
    if (m_table == nullptr)
    {
        m_table = new CCoefficientsTable<T>(kInitialCapacity);
    }
    Reference found = m_table->Find(spec);
    if (found)
    {
        return found;
    }
    Reference designed(new TResamplingFilterCoefficientsCache<T>());
    DesignCoefficients(*designed, spec);
    m_table->Insert(spec, designed.Get());
    return designed;
}

template <class T>
int32_t CCoefficientsCache<T>::GetCapacity()
{
    CZonSpinLock lock(&m_lock);
    return m_table != nullptr ? m_table->GetCapacity() : 0;
}

template <class T>
int32_t CCoefficientsCache<T>::GetCount()
{
    CZonSpinLock lock(&m_lock);
    return m_table != nullptr ? m_table->GetCount() : 0;
}

template <class T>
CCoefficientsCache<T>& GetCoefficientsCache()
{
    // Deliberately never destroyed: converters in other static objects may
    // still hold its tables while the process exits.
    static CCoefficientsCache<T>* const cache = new CCoefficientsCache<T>();
    return *cache;
}

template <class T>
CCountedPtr<TResamplingFilterCoefficientsCache<T>> CoefficientsCacheGet(const CResamplingFilterSpec& spec)
{
    return GetCoefficientsCache<T>().Get(spec);
}

template class CCoefficientsCache<float>;
template class CCoefficientsCache<double>;
template CCoefficientsCache<float>& GetCoefficientsCache<float>();
template CCoefficientsCache<double>& GetCoefficientsCache<double>();
template CCountedPtr<TResamplingFilterCoefficientsCache<float>>
CoefficientsCacheGet<float>(const CResamplingFilterSpec&);
template CCountedPtr<TResamplingFilterCoefficientsCache<double>>
CoefficientsCacheGet<double>(const CResamplingFilterSpec&);

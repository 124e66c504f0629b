// Reading and writing a Double property by key, with 0, 1 and 8 observers
// registered for the key. Every write changes the value, so every write
// notifies.
//   build/bench/properties/bench_properties

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "KVCMap.h"
#include "KVCProperty.h"
#include "KVObserver.h"
#include "ZRAVObject.h"

namespace
{

const std::string kGainKey = "Bench Gain";

// A ZRAVObject with a single read-write Double property under kGainKey, stored in m_gain through
// SetGain and GetGain.
class BenchObject : public ZRAVObject
{
public:
    BenchObject() : ZRAVObject("bench", GetMyObjectProperties()) {}

    static KVCMap* GetMyObjectProperties()
    {
        // Built once on the first call and shared by every BenchObject. Derive keeps the base
        // object's properties and adds the gain property to them.
        static KVCMap* table =
            KVCMap::Derive(ZRAVObject::GetMyObjectProperties(),
                           [](KVCMap& map)
                           {
                               map.Add(new KVCDoubleProperty<BenchObject>(
                                   kGainKey, KVCAccessReadWrite, &BenchObject::SetGain, &BenchObject::GetGain));
                           });
        return table;
    }

    void SetGain(double value) { m_gain = value; }
    double GetGain() const { return m_gain; }

private:
    double m_gain = 0.0;
};

class Sink : public KVObserver
{
public:
    using KVObserver::UpdateObserver;
    void UpdateObserver(const std::string&, ZRAVPropertyKVPair pair, KVCProperty*) override { last = pair.GetDouble(); }
    double last = 0.0;
};

// Registers observers by weak pointer, as the program does, for one run.
class Observers
{
public:
    // The sinks stay owned by m_sinks for the whole run, so the weak references handed to
    // AddObserver stay alive.
    Observers(BenchObject& object, int count) : m_object(object)
    {
        for (int i = 0; i < count; ++i)
        {
            m_sinks.push_back(std::make_shared<Sink>());
            m_object.AddObserver(KVOItem::FromWeak(m_sinks.back()), kGainKey);
        }
    }
    ~Observers()
    {
        // Removal runs in the destructor body, before m_sinks and its sinks are destroyed.
        for (const auto& sink : m_sinks)
            m_object.RemoveObserver(KVOItem::FromWeak(sink), kGainKey);
    }

private:
    BenchObject& m_object;
    std::vector<std::shared_ptr<Sink>> m_sinks;
};

void BM_DoubleSetByKey(benchmark::State& state)
{
    BenchObject object;
    Observers observers(object, static_cast<int>(state.range(0)));
    double value = 0.0;
    for (auto _ : state)
    {
        // Adding 1.0 each iteration means no two writes carry the same value.
        value += 1.0;
        object.SetDoubleProperty(kGainKey, value);
    }
    benchmark::DoNotOptimize(object.GetGain());
}
BENCHMARK(BM_DoubleSetByKey)->Arg(0)->Arg(1)->Arg(8);

void BM_DoubleGetByKey(benchmark::State& state)
{
    BenchObject object;
    Observers observers(object, static_cast<int>(state.range(0)));
    // Set before timing, so the timed reads return a set value and this write's notifications go
    // untimed.
    object.SetDoubleProperty(kGainKey, 0.5);
    for (auto _ : state)
        benchmark::DoNotOptimize(object.GetDoubleProperty(kGainKey));
}
BENCHMARK(BM_DoubleGetByKey)->Arg(0)->Arg(1)->Arg(8);

} // namespace

BENCHMARK_MAIN();

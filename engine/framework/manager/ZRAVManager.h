#pragma once

// The process-wide service point of the pipeline framework. Created by the
// first GetZRAVManager call and never destroyed. It owns the RAM pool from
// which media buffers take their memory.
//
// GetZRAVManager and GetMemoryPoolRAM may be called from any thread; Init
// from the thread that initialises the engine.

#include "ZRAVEngineSettings.h"
#include "ZRAVFilterConfiguration.h"
#include "ZRAVManagerDeviceChangeHandler.h"
#include "ZRAVQueueStatistics.h"
#include "ZRAVResult.h"
#include "ZRAVSinkConfiguration.h"
#include "ZRAVSourceDescription.h"
#include "ZRAVUnitDescription.h"
#include "ZonThreadMutex.h"

#include <functional>
#include <list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <atomic>
#include <memory>
#include <mutex>

class ZRAVDeviceObserverSubjectInterface;
class ZRAVFileLogger;
class ZRAVMemoryPoolRAM;
class ZRAVThrottledLog;
class ZRAVUnit;

class ZRAVManager
{
public:
    // The pool's parameters: name, tracked blocks, second size parameter.
    static constexpr const char* kMemoryPoolName = "MEMPOOL RAM";
    static constexpr int32_t kMemoryPoolMaxBlocks = 240;
    static constexpr uint64_t kMemoryPoolSecondSize = 4096;

    // The instance, created on the first call (safe against concurrent
    // first calls).
    static ZRAVManager* GetZRAVManager();

    // Creates a new RAM pool (a previous one is released; buffers that still
    // hold its blocks keep it alive until they go) and marks the manager
    // initialised. Does not test the initialised flag: callers do.
    ZRAVResult Init();
    bool IsInitialized() const { return m_initialized.load(); }

    // The current RAM pool; empty before Init.
    std::shared_ptr<ZRAVMemoryPoolRAM> GetMemoryPoolRAM() const;
    // The current pool's address, read without a lock: a buffer compares it
    // with the pool it holds and fetches a new one only when they differ.
    ZRAVMemoryPoolRAM* PeekMemoryPoolRAM() const { return m_memoryPoolPeek.load(std::memory_order_acquire); }

    // ---- Unit factories (ZRAVManager_Factories.cpp)

    // Builds a unit for a type code that has no built-in maker; empty when
    // it cannot. Makers run on the creating thread, outside every lock.
    using FilterMaker = std::function<std::shared_ptr<ZRAVUnit>(const ZRAVFilterConfiguration&)>;
    using SinkMaker = std::function<std::shared_ptr<ZRAVUnit>(const ZRAVSinkConfiguration&)>;
    // Adds the maker of a filter type; false when the type is built in
    // (the processor) or already has one.
    bool RegisterFilterMaker(int32_t filterType, FilterMaker maker);
    void UnregisterFilterMaker(int32_t filterType);
    // Adds a platform maker of a sink type, asked before the built-in
    // preview sink; false when the type already has one.
    bool RegisterSinkMaker(int32_t sinkType, SinkMaker maker);
    void UnregisterSinkMaker(int32_t sinkType);

    // Create the unit of the configuration's type, make it a child of owner
    // (when given) and attach the owner, initialise it when init is set and
    // hand it out on success. ErrUnknownUnit for a type without a unit.
    // Make* do not register; Create* append the unit to the filter or sink
    // list on success.
    ZRAVResult MakeFilter(const ZRAVFilterConfiguration& configuration, std::shared_ptr<ZRAVUnit>& out,
                          const std::shared_ptr<ZRAVUnit>& owner, bool init);
    ZRAVResult MakeSink(const ZRAVSinkConfiguration& configuration, std::shared_ptr<ZRAVUnit>& out,
                        const std::shared_ptr<ZRAVUnit>& owner, bool init);
    ZRAVResult CreateFilter(const ZRAVFilterConfiguration& configuration, std::shared_ptr<ZRAVUnit>& out,
                            const std::shared_ptr<ZRAVUnit>& owner, bool init);
    ZRAVResult CreateSink(const ZRAVSinkConfiguration& configuration, std::shared_ptr<ZRAVUnit>& out,
                          const std::shared_ptr<ZRAVUnit>& owner, bool init);
    // The installed platform's sink of the type, or without a platform the
    // sink of the registered makers; empty when there is none.
    std::shared_ptr<ZRAVUnit> CreateSinkPlatformSpecific(const ZRAVSinkConfiguration& configuration);
    // The sink of the maker registered for the type; empty without one.
    std::shared_ptr<ZRAVUnit> CreateSinkFromMakers(const ZRAVSinkConfiguration& configuration);

    // ---- Unit lists (ZRAVManager_Units.cpp). The lists hold the units.

    void AddFilterUnit(const std::shared_ptr<ZRAVUnit>& unit);
    // Every occurrence.
    void RemoveFilterUnit(const std::shared_ptr<ZRAVUnit>& unit);
    // Removes the unit from its owner's children and every occurrence from
    // the source, sink or filter list; ErrNotFound when in none.
    ZRAVResult RemoveUnit(const std::shared_ptr<ZRAVUnit>& unit);
    // Pipelines, sources, filters, sinks (a copy).
    std::list<std::shared_ptr<ZRAVUnit>> GetAllUnits();
    std::shared_ptr<ZRAVUnit> FindUnitByObjectID(const std::string& objectId);
    ZRAVUnitDescription GetUnitDescriptionByObjectID(const std::string& objectId);
    static ZRAVUnitDescription DescribeUnit(const std::shared_ptr<ZRAVUnit>& unit);
    std::shared_ptr<ZRAVUnit> GetPipelineByKind(int32_t kind);
    std::shared_ptr<ZRAVUnit> GetMainPipeline();
    std::string GetMainPipelineObjectID();
    // The registered sources, only those owned by owner (up its chain) when
    // one is given.
    std::vector<ZRAVSourceDescription> GetActiveSourceDescriptions(const std::shared_ptr<ZRAVUnit>& owner = nullptr);
    // Units of allUnits owned by unit; recursive gives a depth-first
    // pre-order.
    static std::list<std::shared_ptr<ZRAVUnit>> GetOwnedUnits(const std::shared_ptr<ZRAVUnit>& unit,
                                                              const std::list<std::shared_ptr<ZRAVUnit>>& allUnits,
                                                              bool recursive);
    // Statistics of the pins that answer, of the first initialised unit
    // with that id; both empty before Init.
    void GetPinDescriptions(const std::string& objectId, std::vector<ZRAVQueueStatistics>& inputs,
                            std::vector<ZRAVQueueStatistics>& outputs);
    std::string GetActiveUnitListText(bool verbose);
    void DumpActiveUnitList();
    // The unit part of the manager's de-initialisation: pauses the
    // pipelines, empties the four lists and de-initialises their units.
    void DeinitUnits();

    // ---- Engine settings, source lists and device changes
    // (ZRAVManager_Devices.cpp). Any thread may call.

    // A copy of the current engine settings.
    ZRAVEngineSettings GetEngineSettings();
    // Applies the settings (observers are told on a thread of their own
    // with applyAsync); OkNoDataChanged when they equal the current ones.
    // With save, the result is that of saving to the engine-settings path,
    // which nothing sets, so saving reports ErrNoData.
    ZRAVResult SetEngineSettings(const ZRAVEngineSettings& settings, bool applyAsync, bool save);
    // The available sources, filtered by type and usage when these are not
    // 0. Enumerates when refresh is set or nothing was enumerated yet;
    // otherwise returns the cached list. Refreshing should not be done on
    // audio threads.
    std::vector<ZRAVSourceDescription> GetAvailableSources(int32_t sourceType, int32_t usage, bool refresh);
    ZRAVManagerDeviceChangeHandler& GetDeviceChangeHandler() { return m_deviceChangeHandler; }
    // Pauses and releases all units, stops device-change handling, empties
    // the pool and saves the settings. Init may run again afterwards.
    void Deinit();

    // Where the device-change handler's subjects come from; the platform's
    // subjects when no factory is set. Tests set their own.
    typedef std::function<std::vector<std::shared_ptr<ZRAVDeviceObserverSubjectInterface>>()>
        DeviceObserverSubjectFactory;
    void SetDeviceObserverSubjectFactory(DeviceObserverSubjectFactory factory);

    // ---- The platform part of the manager: the installed platform's
    // (ZRAVManagerPlatform), else the least forms.
    std::vector<std::shared_ptr<ZRAVDeviceObserverSubjectInterface>> CreateDeviceObserverSubjectsPlatformSpecific();
    std::vector<ZRAVSourceDescription> GetAvailableSourcesPlatformSpecific();
    ZRAVResult InitManagerPlatformSpecific();
    void DeinitManagerPlatformSpecific();
    void DestroyPlatformSpecific();

    virtual ~ZRAVManager();

protected:
    ZRAVManager();
    ZRAVManager(const ZRAVManager&) = delete;
    ZRAVManager& operator=(const ZRAVManager&) = delete;

private:
    std::atomic<bool> m_initialized{false};
    // Guards the pool pointer only: buffers read it on media threads.
    mutable std::mutex m_poolMutex;
    std::shared_ptr<ZRAVMemoryPoolRAM> m_memoryPoolRAM;
    std::atomic<ZRAVMemoryPoolRAM*> m_memoryPoolPeek{nullptr};
    // ---- Unit lists and factories
    static void AppendPinLines(std::ostringstream& text, const std::string& prefix,
                               const ZRAVQueueStatistics& statistics);
    void AppendUnitTree(std::ostringstream& text, const std::shared_ptr<ZRAVUnit>& unit,
                        const std::list<std::shared_ptr<ZRAVUnit>>& allUnits, int depth, bool verbose, int guard);

    // Guards the four unit lists; recursive, since a unit's teardown can
    // come back to RemoveUnit on the same thread.
    CZonThreadMutex m_managerMutex;
    std::list<std::shared_ptr<ZRAVUnit>> m_pipelines;
    std::list<std::shared_ptr<ZRAVUnit>> m_sources;
    std::list<std::shared_ptr<ZRAVUnit>> m_sinks;
    std::list<std::shared_ptr<ZRAVUnit>> m_filters;
    std::mutex m_makerMutex;
    std::map<int32_t, FilterMaker> m_filterMakers;
    std::map<int32_t, SinkMaker> m_sinkMakers;

    // ---- Engine settings, source lists and device changes
    static std::shared_ptr<ZRAVFileLogger> MakeFileLogger();
    static std::shared_ptr<ZRAVThrottledLog> MakeThrottledLog();
    CZonThreadMutex m_settingsMutex;
    ZRAVEngineSettings m_engineSettings;
    // Empty: nothing in this engine sets it.
    std::string m_engineSettingsPath;
    std::shared_ptr<ZRAVFileLogger> m_fileLogger = MakeFileLogger();
    CZonThreadMutex m_sourceListMutex;
    std::vector<ZRAVSourceDescription> m_enumeratedSources;
    std::vector<ZRAVSourceDescription> m_availableSources;
    ZRAVManagerDeviceChangeHandler m_deviceChangeHandler;
    std::shared_ptr<ZRAVThrottledLog> m_throttledLog = MakeThrottledLog();
    std::mutex m_subjectFactoryMutex;
    DeviceObserverSubjectFactory m_subjectFactory;
};

/*
 * Checks how the manager gathers sources from device observer subjects and passes their change
 * notifications on. The fixture installs a subject factory. On each manager Init, the factory
 * initialises every subject in `subjects`, gives each device mask 3 and hands the list over. The
 * fixture then registers `settled` on the first subject for the public key, so `settled.Count()`
 * tells how many changes the manager forwarded. Tests change a subject's source list, raise its
 * internal notification on a separate thread, and check the count, the log lines and what
 * GetAvailableSources returns. TearDown undoes SetUp in reverse order, because GetZRAVManager
 * hands every test the same instance.
 */
#include "ZRAVManager.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "KVObserverDelegate.h"
#include "ZRAVConstants.h"
#include "ZRAVDeviceObserverSubject.h"
#include "support/FrameworkLogCapture.h"

namespace
{
// A subject that contributes sources of its own and raises its internal
// notification from another thread, as the platform's subjects do.
class TestSubject : public ZRAVDeviceObserverSubject
{
public:
    // GetMyObjectProperties supplies the table with the observer keys. BareSubject passes null
    // instead, and its registrations fail with ErrNotFound.
    explicit TestSubject(const std::string& name) : ZRAVDeviceObserverSubject(name, GetMyObjectProperties()) {}

    // Init and Deinit run only the base unit's steps; the subject keeps no state of its own to set
    // up.
    ZRAVResult Init() override { return ZRAVUnit::Init(); }
    void Deinit() override { ZRAVUnit::Deinit(); }
    // Reporting true makes the manager ask for GetSourceDescriptions. BareSubject keeps the base
    // answer, false, and an empty list.
    bool HasSourceDescriptions() override { return true; }
    // Returns a copy made under the mutex, so a read on a notification thread and SetSources on
    // the test thread never touch the vector at once.
    std::vector<ZRAVSourceDescription> GetSourceDescriptions() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sources;
    }

    // Changes only what the next GetSourceDescriptions returns. Observers hear nothing until
    // RaiseFromAnotherThread.
    void SetSources(const std::vector<ZRAVSourceDescription>& sources)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sources = sources;
    }
    // NotifyDeviceObservers(true) raises the internal key, which the manager listens on; `settled`
    // hears the public key only if the manager forwards the change. The join makes the
    // notification, and whatever runs synchronously inside it, finish before the caller checks
    // counts.
    void RaiseFromAnotherThread()
    {
        std::thread raiser([this] { NotifyDeviceObservers(true); });
        raiser.join();
    }

private:
    std::mutex m_mutex;
    std::vector<ZRAVSourceDescription> m_sources;
};

// A subject with the plain unit table, without the observer keys.
class BareSubject : public ZRAVDeviceObserverSubject
{
public:
    // With a null table the subject has no observer keys, which is what the last test relies on.
    BareSubject() : ZRAVDeviceObserverSubject("Bare", nullptr) {}
    ZRAVResult Init() override { return ZRAVUnit::Init(); }
    void Deinit() override { ZRAVUnit::Deinit(); }
};

// Counts notifications of one key.
class CountingObserver
{
public:
    // The callback can fire on the raiser thread or on the reappearance-wait thread, so each key
    // is recorded under the mutex.
    CountingObserver()
    {
        delegate.SetCallback(
            [this](void*, const std::string&, ZRAVPropertyKVPair pair, KVCProperty*)
            {
                std::lock_guard<std::mutex> lock(mutex);
                keys.push_back(pair.key);
            },
            nullptr);
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return keys.size();
    }

    KVObserverDelegate delegate;
    std::mutex mutex;
    // Every key delivered, in order. Tests read its size and, in one place, its first entry.
    std::vector<std::string> keys;
};

// Type 2 and usage 1 by default. The device path is built from the name, so sources with different
// names get different paths.
ZRAVSourceDescription Capture(const std::string& name, int32_t type = 2, int32_t usage = 1)
{
    return ZRAVSourceDescription(name, type, usage, "\\\\?\\swd#test#" + name, std::string());
}

// Counts entries by name, so a source listed twice shows up as 2 rather than passing unnoticed.
size_t CountNamed(const std::vector<ZRAVSourceDescription>& sources, const std::string& name)
{
    size_t count = 0;
    for (const ZRAVSourceDescription& source : sources)
        count += source.name == name ? 1 : 0;
    return count;
}

class ManagerDevices : public ::testing::Test
{
protected:
    // Pointing the configuration home at a directory that does not exist leaves the manager with
    // no settings file. The SetEngineSettings test depends on this, since saving there yields
    // ErrNoData.
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", "/nonexistent-mixora-test", 1);
        // Must be set before Init: the factory lambda reads `subjects` each time Init runs. A test
        // that wants more subjects changes the list, then calls Deinit and Init again.
        subjects = {first};
        manager->SetDeviceObserverSubjectFactory(
            [this]()
            {
                std::vector<std::shared_ptr<ZRAVDeviceObserverSubjectInterface>> list;
                for (const auto& subject : subjects)
                {
                    subject->Init();
                    subject->SetDeviceMask(3);
                    list.push_back(subject);
                }
                return list;
            });
        // The factory is installed before this Init, so the subjects built here are the ones the
        // manager observes.
        ASSERT_TRUE(manager->Init().Succeeded());
        // Registered after Init with false, meaning the public key. It therefore counts only the
        // changes the manager passes on, not the internal notifications the subjects raise.
        first->AddDeviceObserver(&settled.delegate, false);
    }

    void TearDown() override
    {
        // The observer is removed before Deinit. The factory is then cleared, because its lambda
        // captures this fixture and the manager would otherwise call into a destroyed object
        // during a later Init.
        first->RemoveDeviceObserver(&settled.delegate, false);
        manager->Deinit();
        manager->SetDeviceObserverSubjectFactory(nullptr);
    }

    // One instance for the whole process, so state carries over between tests. This is why
    // TearDown restores what SetUp changed.
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    std::shared_ptr<TestSubject> first = std::make_shared<TestSubject>("Test Subject");
    std::vector<std::shared_ptr<TestSubject>> subjects;
    CountingObserver settled;
};

TEST_F(ManagerDevices, ListsSubjectSourcesAndTestGenerators)
{
    first->SetSources({Capture("Cam A"), Capture("Mic B", 3, 2)});
    // true re-queries the subjects. Besides Cam A and Mic B, the list holds two built-in test
    // generator entries, giving 4.
    const std::vector<ZRAVSourceDescription> all = manager->GetAvailableSources(0, 0, true);
    EXPECT_EQ(CountNamed(all, "A/V Test Generator"), 1u);
    EXPECT_EQ(CountNamed(all, "A/V Test Generator (2)"), 1u);
    EXPECT_EQ(CountNamed(all, "Cam A"), 1u);
    EXPECT_EQ(CountNamed(all, "Mic B"), 1u);
    EXPECT_EQ(all.size(), 4u);

    // The first two arguments narrow the cached list. With 2 first, only Cam A, the type-2 source,
    // remains; the next calls fix the counts for other combinations.
    const std::vector<ZRAVSourceDescription> cams = manager->GetAvailableSources(2, 0, false);
    ASSERT_EQ(cams.size(), 1u);
    EXPECT_EQ(cams[0].name, "Cam A");
    EXPECT_EQ(manager->GetAvailableSources(1, 4, false).size(), 2u);
    EXPECT_EQ(manager->GetAvailableSources(0, 2, false).size(), 1u);
    EXPECT_TRUE(manager->GetAvailableSources(1, 1, false).empty());

    // Without refresh the cached list stands, even after a change.
    first->SetSources({});
    // With false the cached 4 entries stand, although the subject now has none. With true the
    // subjects are asked again and only the 2 generators remain.
    EXPECT_EQ(manager->GetAvailableSources(0, 0, false).size(), 4u);
    EXPECT_EQ(manager->GetAvailableSources(0, 0, true).size(), 2u);
}

TEST_F(ManagerDevices, ArrivalFromAnotherThreadIsForwardedOnce)
{
    first->SetSources({Capture("Cam A")});
    // Primes the cache with Cam A, so the manager has a list to compare the next notification
    // against.
    manager->GetAvailableSources(0, 0, true);

    // The capture starts after priming, so only the lines of the notification below are seen.
    FrameworkLogCapture log;
    first->SetSources({Capture("Cam A"), Capture("Cam New")});
    // The manager compares the subject's new list with the cached one, finds one addition, logs it
    // and raises the public key once.
    first->RaiseFromAnotherThread();

    EXPECT_EQ(settled.Count(), 1u);
    EXPECT_EQ(log.LinesWith({"#### Device Observer: 1 added, 0 removed"}).size(), 1u);
    EXPECT_EQ(log.LinesWith({"#### Device Observer: added <Cam New> (type 2)"}).size(), 1u);
    EXPECT_TRUE(log.LinesWith({"#### Device Observer: removed"}).empty());
    // The cache was updated by the notification itself; no refresh is needed to see Cam New.
    EXPECT_EQ(CountNamed(manager->GetAvailableSources(0, 0, false), "Cam New"), 1u);

    // A notification that changes nothing is not forwarded.
    log.Clear();
    // The list is the same as the cached one, so there is nothing to log or forward.
    first->RaiseFromAnotherThread();
    EXPECT_EQ(settled.Count(), 1u);
    EXPECT_TRUE(log.LinesWith({"added, "}).empty());

    // A removal is.
    first->SetSources({Capture("Cam New")});
    // Cam A disappears and Cam New stays: 0 added, 1 removed, and a second public notification.
    first->RaiseFromAnotherThread();
    EXPECT_EQ(settled.Count(), 2u);
    EXPECT_EQ(log.LinesWith({"#### Device Observer: 0 added, 1 removed"}).size(), 1u);
    EXPECT_EQ(log.LinesWith({"#### Device Observer: removed <Cam A> (type 2)"}).size(), 1u);
}

// A type-12 source that disappears is neither logged as removed nor forwarded. Calling
// HandleDeviceChange directly with an empty pair also reports OkNoDataChanged.
TEST_F(ManagerDevices, SourcesOfType12AreNotCounted)
{
    first->SetSources({Capture("Screen", 12)});
    manager->GetAvailableSources(0, 0, true);
    first->SetSources({});
    FrameworkLogCapture log;
    first->RaiseFromAnotherThread();
    EXPECT_EQ(settled.Count(), 0u);
    EXPECT_TRUE(log.LinesWith({"removed"}).empty());
    EXPECT_EQ(manager->GetDeviceChangeHandler().HandleDeviceChange(ZRAVPropertyKVPair()).GetResultCode(),
              ZRAVResult::OkNoDataChanged);
}

// Both subjects are TestSubjects and share one property table, so an observer registered through
// either is one registration. A change raised by the second subject reaches `settled` exactly
// once.
TEST_F(ManagerDevices, SubjectsSharingTheirTableRaiseThePublicKeyOnce)
{
    // Deinit, then Init with two subjects, so the factory builds both. TearDown's removal through
    // `first` also covers the registration made through `second`.
    manager->Deinit();
    auto second = std::make_shared<TestSubject>("Second Subject");
    subjects = {first, second};
    ASSERT_TRUE(manager->Init().Succeeded());
    // Registering through the other subject adds nothing.
    second->AddDeviceObserver(&settled.delegate, false);

    // Primes the cache before the second subject reports Cam C, so the notification finds one
    // addition.
    manager->GetAvailableSources(0, 0, true);
    second->SetSources({Capture("Cam C")});
    second->RaiseFromAnotherThread();
    // One callback, although registration went through both subjects.
    EXPECT_EQ(settled.Count(), 1u);
}

// A primary source of type 13 with a path makes the manager list an entry of its own for it, with
// usage 0 and that path. Once a subject enumerates a source of the same type and path, that entry
// is dropped in favour of the enumerated one.
TEST_F(ManagerDevices, PrimaryNetworkSourceIsListedOnce)
{
    const ZRAVEngineSettings original = manager->GetEngineSettings();
    ZRAVEngineSettings settings = original;
    settings.primarySource.sourceDeviceType = 13;
    settings.primarySource.sourceDevicePath = "net://camera";
    EXPECT_EQ(manager->SetEngineSettings(settings, false, false).GetResultCode(), ZRAVResult::Ok);

    std::vector<ZRAVSourceDescription> all = manager->GetAvailableSources(0, 0, true);
    ASSERT_EQ(CountNamed(all, "Panecast"), 1u);
    for (const ZRAVSourceDescription& source : all)
    {
        if (source.name == "Panecast")
        {
            EXPECT_EQ(source.sourceType, 13);
            EXPECT_EQ(source.usage, 0);
            EXPECT_EQ(source.devicePath, "net://camera");
        }
    }

    // An enumerated source of that type and path takes its place.
    first->SetSources({ZRAVSourceDescription("Network Camera", 13, 1, "net://camera", "")});
    all = manager->GetAvailableSources(0, 0, true);
    EXPECT_EQ(CountNamed(all, "Panecast"), 0u);
    EXPECT_EQ(CountNamed(all, "Network Camera"), 1u);

    EXPECT_EQ(manager->SetEngineSettings(original, false, false).GetResultCode(), ZRAVResult::Ok);
    // With the original settings back, the manager's own entry for the primary source is gone.
    EXPECT_EQ(CountNamed(manager->GetAvailableSources(0, 0, true), "Panecast"), 0u);
}

TEST_F(ManagerDevices, SetEngineSettings)
{
    const ZRAVEngineSettings original = manager->GetEngineSettings();
    // Passing the current settings back reports OkNoDataChanged.
    EXPECT_EQ(manager->SetEngineSettings(original, false, true).GetResultCode(), ZRAVResult::OkNoDataChanged);

    ZRAVEngineSettings settings = original;
    settings.autoDefaultAudioSelection = !original.autoDefaultAudioSelection;
    // Applied, but there is no path to save to.
    EXPECT_EQ(manager->SetEngineSettings(settings, false, true).GetResultCode(), ZRAVResult::ErrNoData);
    // The new value holds although saving failed, so a failed save does not roll the change back.
    EXPECT_EQ(manager->GetEngineSettings().autoDefaultAudioSelection, settings.autoDefaultAudioSelection);
    // Restores the shared manager's settings for later tests; the last argument false asks for no
    // save, so the result is Ok.
    EXPECT_EQ(manager->SetEngineSettings(original, true, false).GetResultCode(), ZRAVResult::Ok);
    EXPECT_TRUE(manager->GetEngineSettings() == original);
}

// After Deinit, the handler is inactive. A refreshed list no longer includes the subjects'
// sources, and a raised notification is not forwarded. Init rebuilds the subjects through the
// factory, and Cam D appears.
TEST_F(ManagerDevices, DeinitStopsDeviceChangeHandling)
{
    EXPECT_TRUE(manager->GetDeviceChangeHandler().IsActive());
    EXPECT_TRUE(manager->IsInitialized());
    manager->Deinit();
    EXPECT_FALSE(manager->IsInitialized());
    EXPECT_FALSE(manager->GetDeviceChangeHandler().IsActive());

    first->SetSources({Capture("Cam D")});
    EXPECT_EQ(CountNamed(manager->GetAvailableSources(0, 0, true), "Cam D"), 0u);
    first->RaiseFromAnotherThread();
    EXPECT_EQ(settled.Count(), 0u);

    ASSERT_TRUE(manager->Init().Succeeded());
    EXPECT_EQ(CountNamed(manager->GetAvailableSources(0, 0, true), "Cam D"), 1u);
}

TEST_F(ManagerDevices, ReappearanceWaitGivesUpAndRaisesThePublicKey)
{
    ZRAVManagerDeviceChangeHandler& handler = manager->GetDeviceChangeHandler();
    // 10 ms polls keep the 100 ms wait below short. The handler belongs to the shared manager, so
    // the last line restores the default interval.
    handler.SetPollIntervalMs(10);
    const ZRAVSourceDescription gone = Capture("Cam Gone", 2);

    // No time to wait: gives up at once.
    EXPECT_FALSE(handler.WaitForReappearance(gone, ZRAVDuration(0)));
    EXPECT_EQ(settled.Count(), 1u);

    // The source comes back but no unit stands for it: logged, and the
    // change is passed on when the time is up.
    first->SetSources({gone});
    FrameworkLogCapture log;
    // ZRAVDuration counts microseconds, so this waits 100 ms, about ten polls of 10 ms. The source
    // is listed again but no unit answers for it. Both facts are logged, the time runs out, false
    // is returned, and the count goes from 1 to 2.
    EXPECT_FALSE(handler.WaitForReappearance(gone, ZRAVDuration(100000)));
    EXPECT_EQ(settled.Count(), 2u);
    EXPECT_FALSE(log.LinesWith({"#### Device Observer: active source reappeared <Cam Gone> (type 2)"}).empty());
    EXPECT_FALSE(
        log.LinesWith({"#### Device Observer: active source could not be queried <Cam Gone> (type 2)"}).empty());

    // On a thread of its own.
    handler.StartReappearanceWait(gone, ZRAVDuration(0));
    // StartReappearanceWait returns at once and does the wait on a thread of its own. The loop
    // gives it up to 3000 × 10 ms = 30 s to deliver the third notification.
    for (int i = 0; i < 3000 && settled.Count() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(settled.Count(), 3u);
    handler.SetPollIntervalMs(ZRAVManagerDeviceChangeHandler::kDefaultPollIntervalMs);
}

// A new subject has device mask 65535 until SetDeviceMask changes it. Both keys read false, even
// right after a notification, so they act as events rather than stored flags.
// NotifyDeviceObservers(true) reaches only observers registered with true, under the internal key;
// false reaches only those registered with false.
TEST(ZRAVDeviceObserverSubject, KeysAndRegistrations)
{
    auto subject = std::make_shared<TestSubject>("Subject");
    auto other = std::make_shared<TestSubject>("Other");
    EXPECT_EQ(subject->GetDeviceMask(), 65535);
    subject->SetDeviceMask(8);
    EXPECT_EQ(subject->GetDeviceMask(), 8);
    EXPECT_FALSE(subject->GetBoolProperty(kZRAVKeyDeviceObserverChangeInternal));
    EXPECT_FALSE(subject->GetBoolProperty(kZRAVKeyDeviceObserverChange));

    CountingObserver internal;
    CountingObserver outside;
    EXPECT_EQ(subject->AddDeviceObserver(&internal.delegate, true).GetResultCode(), ZRAVResult::Ok);
    // Returns Ok, but `subject` and `other` share one table, so this adds no second registration:
    // each notification below gives one callback.
    EXPECT_EQ(other->AddDeviceObserver(&internal.delegate, true).GetResultCode(), ZRAVResult::Ok);
    EXPECT_EQ(subject->AddDeviceObserver(&outside.delegate, false).GetResultCode(), ZRAVResult::Ok);

    subject->NotifyDeviceObservers(true);
    EXPECT_EQ(internal.Count(), 1u);
    EXPECT_EQ(internal.keys[0], kZRAVKeyDeviceObserverChangeInternal);
    EXPECT_EQ(outside.Count(), 0u);
    // A notification from the other subject reaches the same single registration, so the count
    // goes from 1 to 2.
    other->NotifyDeviceObservers(true);
    EXPECT_EQ(internal.Count(), 2u);
    EXPECT_FALSE(subject->GetBoolProperty(kZRAVKeyDeviceObserverChangeInternal));

    // Removal through either subject removes it for both.
    EXPECT_EQ(other->RemoveDeviceObserver(&internal.delegate, true).GetResultCode(), ZRAVResult::Ok);
    // After removal through `other`, a notification from `subject` no longer reaches `internal`;
    // the count stays 2.
    subject->NotifyDeviceObservers(true);
    EXPECT_EQ(internal.Count(), 2u);
    // false raises the public key, so only `outside` is called.
    subject->NotifyDeviceObservers(false);
    EXPECT_EQ(outside.Count(), 1u);
    subject->RemoveDeviceObserver(&outside.delegate, false);

    BareSubject bare;
    // With no observer keys, adding and removing both fail with ErrNotFound. The base class also
    // reports no source descriptions and no subject extension.
    EXPECT_EQ(bare.AddDeviceObserver(&internal.delegate, true).GetResultCode(), ZRAVResult::ErrNotFound);
    EXPECT_EQ(bare.RemoveDeviceObserver(&internal.delegate, false).GetResultCode(), ZRAVResult::ErrNotFound);
    EXPECT_FALSE(bare.HasSourceDescriptions());
    EXPECT_TRUE(bare.GetSourceDescriptions().empty());
    EXPECT_EQ(bare.QuerySubjectExtension().GetResultCode(), ZRAVResult::ErrNotImplemented);
}
} // namespace

// Peak memory of one installer update with a 50 MB package: the download
// into memory, the save into the private folder and the signature check.
// The reference is one 50 MB buffer (the package itself, which the download
// must hold); the counters give the process's peak growth over that
// reference as a ratio (1.0 = no copy beyond the one buffer).

#include "SigningFixtures.h"
#include "TestHttpsServer.h"
#include "ZRQTCodesignHelper.h"
#include "ZRQTInstallerFile.h"
#include "ZRQTSWUpdateDownloader.h"
#include "ZRQTUpdateSettings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace
{

constexpr int kInstallerBytes = 50 * 1000 * 1000;

// A line of /proc/self/status in bytes ("VmHWM", "VmRSS").
double StatusBytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
    {
        if (line.startsWith(key))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toDouble() * 1024.0;
    }
    return 0;
}

// Resets the peak to the current resident size (Linux clear_refs 5).
void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The peak growth over the resident size at the reset.
struct PeakMeter
{
    double base = 0;
    void start()
    {
        ResetPeak();
        base = StatusBytes("VmRSS");
    }
    double growth() const { return StatusBytes("VmHWM") - base; }
};

void BM_UpdateRoadPeakMemory(benchmark::State& state)
{
    int argc = 1;
    char name[] = "bench_update";
    char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    (void)application;

    const auto& fixtures = mixora::test::SigningFixtures::get();
    if (!fixtures.ok)
    {
        state.SkipWithError("openssl fixtures unavailable");
        return;
    }
    mixora::test::TestHttpsServer server;
    if (!server.ok())
    {
        state.SkipWithError("no test server");
        return;
    }
    ZRQTUpdateSettings::setExtraCaFile(fixtures.tlsCaFile);
    ZRQTUpdateSettings::setInstallerTrustCaFile(fixtures.rootsFile);
    {
        QByteArray payload(kInstallerBytes, '\0');
        for (int i = 0; i < payload.size(); i += 4096)
            payload[i] = static_cast<char>(i / 4096);
        if (!fixtures.makePackage(server.folder() + QStringLiteral("/setup.msi"), payload, QStringLiteral("leaf"),
                                  {QStringLiteral("inter")})
                 .isEmpty())
        {
            state.SkipWithError("cannot sign the package");
            return;
        }
    }

    // The reference: one buffer of the package's size, touched.
    PeakMeter meter;
    meter.start();
    {
        QByteArray reference(kInstallerBytes, 'r');
        benchmark::DoNotOptimize(reference.data());
    }
    const double reference = meter.growth();
    meter.start();

    bool passed = false;
    for (auto _ : state)
    {
        ZRQTSWUpdateDownloader downloader;
        QByteArray body;
        QEventLoop loop;
        QObject::connect(&downloader, &ZRQTSWUpdateDownloader::fileDownloaded,
                         [&](const QString&, const QByteArray& bytes) {
                             body = bytes;
                             loop.quit();
                         });
        QObject::connect(&downloader, &ZRQTSWUpdateDownloader::fileDownloadFailed, [&] { loop.quit(); });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        downloader.startDownload(QStringLiteral("SW File"), server.url(QStringLiteral("/file/setup.msi")));
        loop.exec();
        const std::string path = ZRQTInstallerFile::installerPath("Mixora", "9.9.9.9");
        const bool saved = !body.isEmpty() && ZRQTInstallerFile::save(path, body);
        body = QByteArray();
        ZRQTCodesignHelper helper({ZRQTCodesignCertificates::rsaModulus(fixtures.certificate(QStringLiteral("leaf"))),
                                   QStringLiteral("Tervane Audio"), {}});
        passed = saved && helper.matchPkgToHardcode(path);
        ZRQTInstallerFile::removeStale(path);
    }
    const double peak = meter.growth();
    state.counters["reference_MB"] = reference / 1e6;
    state.counters["peak_growth_MB"] = peak / 1e6;
    state.counters["peak_over_reference"] = reference > 0 ? peak / reference : 0.0;
    state.counters["signature_ok"] = passed ? 1 : 0;
    ZRQTUpdateSettings::resetToBuildDefaults();
}
BENCHMARK(BM_UpdateRoadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

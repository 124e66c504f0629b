// The program that the controller tests (transport_controller.py) talk to:
// the transport on a free loopback port, with a test subclass in place of
// the request dispatcher. It prints "PORT <n>" once it listens, and stops
// the server and ends when its standard input closes; each line it reads
// there before is answered on standard output with the counters that
// "!stats" sends (below), which reach no client.
//
// Texts that start with "!" are commands of the tests; every answer goes to
// every client, like a response:
//   !stats                    {"stats":{...}} counters of the program
//   !burst <n>                n texts {"seq":i}, at once
//   !sweep <n> <bytes> <ms>   n texts {"sweep":i,"pad":"..."}, one every <ms>
//                             on a GUI-thread timer, then {"sweepDone":n}
//   !probe                    restarts the GUI-thread probe's figures
//   !limit <n>                the cap on open connections for those that
//                             come from now on, then {"limit":n}
//   !slow <us>                every other text takes <us> microseconds of
//                             the GUI thread from now on (a slow handler)
// Any other text is counted and sent back as it came (up to 64 KiB), or as
// {"received":<UTF-8 bytes>}. The counters tell, among others, the most
// texts that were ever handed to the GUI thread and not yet served
// (maxWaiting), and the transport's bound on them for one client
// (queueBound).

#include "ZRMXWebsocketServer.h"

#include "PeerListening.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <unistd.h>

namespace
{

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapIsMeasured = false;
#else
constexpr bool kHeapIsMeasured = true;
#endif

// Bytes in use on the heap, -1 where the allocator is not the C library's.
long long HeapInUse()
{
    if (!kHeapIsMeasured)
        return -1;
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

// A 16 ms timer on the GUI thread: the longest gap between two of its ticks
// tells whether anything held the GUI thread up.
class GuiProbe
{
public:
    GuiProbe()
    {
        mTimer.setTimerType(Qt::PreciseTimer);
        mTimer.setInterval(16);
        QObject::connect(&mTimer, &QTimer::timeout,
                         [this]
                         {
                             const qint64 now = mClock.nsecsElapsed() / 1000;
                             if (mLastUs >= 0)
                                 mMaxGapUs = std::max(mMaxGapUs, now - mLastUs);
                             mLastUs = now;
                             ++mTicks;
                         });
        mClock.start();
        mTimer.start();
    }
    void reset()
    {
        mLastUs = -1;
        mMaxGapUs = 0;
        mTicks = 0;
    }
    qint64 maxGapUs() const { return mMaxGapUs; }
    qint64 ticks() const { return mTicks; }

private:
    QTimer mTimer;
    QElapsedTimer mClock;
    qint64 mLastUs = -1;
    qint64 mMaxGapUs = 0;
    qint64 mTicks = 0;
};

class PeerServer : public ZRMXWebsocketServer
{
public:
    explicit PeerServer(GuiProbe& probe) : mProbe(probe) {}
    ~PeerServer() override { stop(); }

    void setDataSource(ZRMXWebSocketDatasourceBase*) override {}

    void processTextMessage(const QString& message) override
    {
        // This text is handed over and not yet served, and so are those
        // behind it.
        mMaxWaiting = std::max(mMaxWaiting, static_cast<long long>(receivedTextCount()) - mServed);
        ++mServed;
        if (message.startsWith(QLatin1Char('!')))
        {
            command(message.mid(1).split(QLatin1Char(' '), Qt::SkipEmptyParts));
            return;
        }
        ++mReceived;
        if (mSlowUs > 0)
        {
            QElapsedTimer busy;
            busy.start();
            while (busy.nsecsElapsed() < mSlowUs * 1000)
            {
            }
        }
        const QByteArray utf8 = message.toUtf8();
        if (utf8.size() <= 64 * 1024)
            sendJSONrpc(message);
        else
            sendJSONrpc(QStringLiteral("{\"received\":%1}").arg(utf8.size()));
    }

    // The counters of the program, as one JSON text.
    QString statsText() const
    {
        return QStringLiteral("{\"stats\":{\"clients\":%1,\"received\":%2,\"heap\":%3,\"probeMaxGapUs\":%4,"
                              "\"probeTicks\":%5,\"port\":%6,\"maxWaiting\":%7,\"queueBound\":%8}}")
            .arg(clientCount())
            .arg(mReceived)
            .arg(HeapInUse())
            .arg(mProbe.maxGapUs())
            .arg(mProbe.ticks())
            .arg(listeningPort())
            .arg(mMaxWaiting)
            .arg(kMaxQueuedTextsPerClient);
    }

private:
    void command(const QStringList& words)
    {
        if (words.isEmpty())
            return;
        const QString& name = words[0];
        if (name == QLatin1String("stats"))
        {
            sendJSONrpc(statsText());
        }
        else if (name == QLatin1String("burst") && words.size() == 2)
        {
            const int count = words[1].toInt();
            for (int i = 0; i < count; ++i)
                sendJSONrpc(QStringLiteral("{\"seq\":%1}").arg(i));
        }
        else if (name == QLatin1String("sweep") && words.size() == 4)
        {
            startSweep(words[1].toInt(), words[2].toInt(), words[3].toInt());
        }
        else if (name == QLatin1String("probe"))
        {
            mProbe.reset();
        }
        else if (name == QLatin1String("slow") && words.size() == 2)
        {
            mSlowUs = std::max(0, words[1].toInt());
        }
        else if (name == QLatin1String("limit") && words.size() == 2)
        {
            setClientLimit(words[1].toInt());
            sendJSONrpc(QStringLiteral("{\"limit\":%1}").arg(words[1].toInt()));
        }
    }

    void startSweep(int steps, int padBytes, int intervalMs)
    {
        mSweep = std::make_unique<QTimer>();
        mSweep->setTimerType(Qt::PreciseTimer);
        mSweep->setInterval(intervalMs);
        const QString pad(std::max(0, padBytes), QLatin1Char('s'));
        auto step = std::make_shared<int>(0);
        QObject::connect(mSweep.get(), &QTimer::timeout,
                         [this, step, steps, pad]
                         {
                             if (*step < steps)
                             {
                                 sendJSONrpc(QStringLiteral("{\"sweep\":%1,\"pad\":\"%2\"}").arg(*step).arg(pad));
                                 ++*step;
                                 return;
                             }
                             sendJSONrpc(QStringLiteral("{\"sweepDone\":%1}").arg(steps));
                             mSweep->stop();
                         });
        mSweep->start();
    }

    GuiProbe& mProbe;
    long long mReceived = 0;
    long long mServed = 0;
    long long mMaxWaiting = 0;
    qint64 mSlowUs = 0;
    std::unique_ptr<QTimer> mSweep;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    GuiProbe probe;

    // A port that is free now; should another process take it first, the
    // next one.
    std::unique_ptr<PeerServer> server =
        mixora::apptest::ListenOnFreeLoopbackPort([&probe] { return std::make_unique<PeerServer>(probe); });
    if (!server)
    {
        std::fprintf(stderr, "no port to listen on\n");
        return 2;
    }
    std::printf("PORT %d\n", server->listeningPort());
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated,
                     [&]
                     {
                         char buffer[256];
                         const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
                         if (got <= 0)
                         {
                             input.setEnabled(false);
                             server->stop();
                             QCoreApplication::quit();
                             return;
                         }
                         // Each line asks for the counters, which go to
                         // standard output alone (not to the clients).
                         for (ssize_t i = 0; i < got; ++i)
                             if (buffer[i] == '\n')
                                 std::printf("%s\n", server->statsText().toUtf8().constData());
                         std::fflush(stdout);
                     });
    const int code = QCoreApplication::exec();
    server.reset();
    return code;
}

/*
 * Checks the connect wrapper. With its last argument true, it first removes an identical existing
 * connection, so repeating the call leaves one. Without it, each call adds another delivery. A
 * failed connection returns an invalid handle and writes one log line naming both the signal and
 * the slot texts.
 */
#include "ZRQTSafeConnect.h"

#include "support/AppLogCapture.h"

#include <QObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace
{

// The sender's objectNameChanged is forwarded to the receiver's own signal,
// so the spy counts how many connections carry one emission.
struct Pair
{
    QObject sender;
    QObject receiver;
    QSignalSpy spy{&receiver, SIGNAL(objectNameChanged(QString))};

    int Deliveries(const char* name)
    {
        spy.clear();
        // setObjectName emits only when the name changes, so each call passes a new name. The
        // count is then the number of live connections.
        sender.setObjectName(QString::fromLatin1(name));
        return spy.count();
    }
};

} // namespace

TEST(ZRQTSafeConnect, DisconnectFirstNeverDuplicatesAConnection)
{
    Pair strings;
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(ZRQTSafeConnect::connect(&strings.sender, SIGNAL(objectNameChanged(QString)), &strings.receiver,
                                             SIGNAL(objectNameChanged(QString)), Qt::AutoConnection, true));
    EXPECT_EQ(1, strings.Deliveries("a"));
    // Called without the flag, this adds a connection beside the existing one, so the next name
    // arrives twice.
    ZRQTSafeConnect::connect(&strings.sender, SIGNAL(objectNameChanged(QString)), &strings.receiver,
                             SIGNAL(objectNameChanged(QString)));
    EXPECT_EQ(2, strings.Deliveries("b"));

    Pair members;
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(ZRQTSafeConnect::connect(&members.sender, &QObject::objectNameChanged, &members.receiver,
                                             &QObject::objectNameChanged, Qt::AutoConnection, true));
    EXPECT_EQ(1, members.Deliveries("c"));
}

TEST(ZRQTSafeConnect, AFailedConnectionIsLoggedWithBothTexts)
{
    mixora::test::AppLogCapture capture;
    QObject sender;
    QObject receiver;
    const QMetaObject::Connection connection =
        ZRQTSafeConnect::connect(&sender, SIGNAL(objectNameChanged(QString)), &receiver, SLOT(noSuchSlot()));
    EXPECT_FALSE(connection);
    // The texts carry the 2 and 1 prefixes that Qt's SIGNAL and SLOT macros put in front of a
    // signature.
    const auto lines = capture.LinesWith("SafeConnection failed: 2objectNameChanged(QString) 1noSuchSlot()");
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("ZRQTSafeConnect::LogQString")) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find("Mixora")) << lines[0];

    capture.Clear();
    const QObject* none = nullptr;
    // A null sender fails too, through the functor overload, and is also logged once.
    EXPECT_FALSE(ZRQTSafeConnect::connect(none, &QObject::objectNameChanged, &receiver, [] {}));
    EXPECT_EQ(1u, capture.LinesWith("SafeConnection failed").size());
}

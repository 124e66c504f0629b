#include "ZRQTClientIdentifier.h"

ZRQTClientIdentifier* ZRQTClientIdentifier::instance()
{
    static ZRQTClientIdentifier* s = new ZRQTClientIdentifier();
    return s;
}
ZRQTClientIdentifier::ZRQTClientIdentifier() = default;
bool ZRQTClientIdentifier::setup(const QString& o, const QString& k, FieldCallback c)
{
    mOrganization = o;
    mClientKey = k;
    mFieldCallback = std::move(c);
    return true;
}
void ZRQTClientIdentifier::start(int, int) {}
void ZRQTClientIdentifier::stop() {}
void ZRQTClientIdentifier::setClock(Clock c)
{
    mClock = std::move(c);
}
void ZRQTClientIdentifier::pollServerIfNeeded() {}
void ZRQTClientIdentifier::requestFinished(QNetworkReply* reply)
{
    if (reply != nullptr)
        reply->deleteLater();
}

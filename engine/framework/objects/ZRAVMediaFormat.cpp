/*
 * Out-of-line members of the format root; the base IsMediaFormat always answers false, so a match
 * can only come from a subclass.
 */
#include "ZRAVMediaFormat.h"

ZRAVMediaFormat::ZRAVMediaFormat() : m_reserved(0) {}

ZRAVMediaFormat::ZRAVMediaFormat(const ZRAVMediaFormat& other) = default;

ZRAVMediaFormat& ZRAVMediaFormat::operator=(const ZRAVMediaFormat& other) = default;

ZRAVMediaFormat::~ZRAVMediaFormat() = default;

bool ZRAVMediaFormat::IsMediaFormat(const std::shared_ptr<ZRAVMediaFormat>&) const
{
    return false;
}

#include "ZRMXMicrophoneInterface.h"

ZRMXMicrophoneInterface::ZRMXMicrophoneInterface() = default;

ZRMXMicrophoneInterface::ZRMXMicrophoneInterface(const ZRMXMicrophoneInterface&) = default;

ZRMXMicrophoneInterface& ZRMXMicrophoneInterface::operator=(const ZRMXMicrophoneInterface&)
{
    return *this;
}

ZRMXMicrophoneInterface::~ZRMXMicrophoneInterface() = default;

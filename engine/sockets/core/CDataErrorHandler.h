#pragma once

// Receives the failures of a request whose throw bits ask for them to be
// raised, instead of an exception (see CDataRequest::Complete).

#include "CCountedObject.h"

#include <cstdint>

class CDataErrorHandler : public virtual CCountedObject
{
public:
    // Called on the thread that completes the request, with the status and
    // a null argument.
    virtual void HandleError(int32_t status, void* argument) = 0;
};

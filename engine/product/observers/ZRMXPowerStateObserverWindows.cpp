/*
 * Creates a hidden message window whose callback receives messages with this object as context. A
 * suspend broadcast sets the value 1 and fires, an automatic resume sets 0 and fires, and every
 * message is answered 1.
 */
#include "ZRMXPowerStateObserverWindows.h"

#include "CZonScopeTrace.h"
#include "KVCMap.h"
#include "ZonLog.h"

#include "WinUser.h"

ZON_LOG_CHANNEL("ZRMXPowerStateObserverWindows");

ZRMXPowerStateObserverWindows::ZRMXPowerStateObserverWindows()
    : ZRMXPowerStateObserverBase(kObjectName, ZRMXPowerStateObserverBase::GetMyObjectProperties())
{
}

ZRMXPowerStateObserverWindows::~ZRMXPowerStateObserverWindows()
{
    // The window goes with its member.
    ZON_SCOPE_TRACE("ZRMXPowerStateObserverWindows::~ZRMXPowerStateObserverWindows");
}

ZRAVResult ZRMXPowerStateObserverWindows::Init()
{
    m_window.Create(u"ZRMXPowerStateObserverWindows", &ZRMXPowerStateObserverWindows::PowerCallback, this);
    return ZRAVResult(ZRAVResult::Ok);
}

int32_t ZRMXPowerStateObserverWindows::PowerCallback(HWND, UINT message, WPARAM wParam, LPARAM, void* context)
{
    if (context == nullptr || message != WM_POWERBROADCAST)
        return 1;
    auto* observer = static_cast<ZRMXPowerStateObserverWindows*>(context);
    // Only the low 16 bits of wParam are compared with the event codes.
    const WPARAM event = wParam & 0xFFFF;
    if (event == PBT_APMSUSPEND)
    {
        // The value is set before Fire because the listeners receive it in the notification.
        observer->SetNotification(1);
        observer->Fire();
    }
    else if (event == PBT_APMRESUMEAUTOMATIC)
    {
        observer->SetNotification(0);
        observer->Fire();
    }
    return 1;
}

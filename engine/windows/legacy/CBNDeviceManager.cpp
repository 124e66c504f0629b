/*
 * Watches device arrival and removal for one owner. Init creates a CBNDeviceManagerWnd whose
 * message handler is the HandleMessage trampoline, registers that window for notifications of each
 * interface class in kInterfaceClasses, and stores the context and callback. Every message the
 * window passes on reaches OnDeviceChange, which traces the event name and forwards the event code
 * and lParam to the callback. Release undoes Init in reverse order: registrations first, then the
 * callback, then the window, whose own Release stops further handler calls.
 */
#include "CBNDeviceManager.h"

#include "BNDebug.h"
#include "BNWideFormat.h"
#include "CBNDeviceManagerWnd.h"
#include "ZonString.h"

#include "WinDeviceClasses.h"

namespace
{
constexpr DWORD kAllCategories = 0xFFFFFFFFu;

// In the order of the registrations.
const GUID* const kInterfaceClasses[CBNDeviceManager::kInterfaceClassCount] = {
    &GUID_DEVINTERFACE_USB_DEVICE, &KSCATEGORY_BDA_RECEIVER_COMPONENT, &KSCATEGORY_VIDEO,
    &KSCATEGORY_AUDIO,             &KSCATEGORY_CAPTURE,                &KSCATEGORY_BDA_NETWORK_TUNER,
    &GUID_DEVINTERFACE_MONITOR};

// Trampoline stored in the window; a null owner drops the message instead of calling through it.
void HandleMessage(CBNDeviceManager* owner, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (owner != nullptr)
        owner->OnDeviceChange(message, wParam, lParam);
}
} // namespace

const char* GetDeviceChangeEventName(int32_t eventCode)
{
    switch (eventCode)
    {
    case 0x0007:
        return "DBT_DEVNODES_CHANGED";
    case 0x0017:
        return "DBT_QUERYCHANGECONFIG";
    case 0x0018:
        return "DBT_CONFIGCHANGED";
    case 0x0019:
        return "DBT_CONFIGCHANGECANCELED";
    case 0x8000:
        return "DBT_DEVICEARRIVAL";
    case 0x8001:
        return "DBT_DEVICEQUERYREMOVE";
    case 0x8002:
        return "DBT_DEVICEQUERYREMOVEFAILED";
    case 0x8003:
        return "DBT_DEVICEREMOVEPENDING";
    case 0x8004:
        return "DBT_DEVICEREMOVECOMPLETE";
    case 0x8005:
        return "DBT_DEVICETYPESPECIFIC";
    case 0x8006:
        return "DBT_CUSTOMEVENT";
    case 0xFFFF:
        return "DBT_USERDEFINED";
    default:
        return "???";
    }
}

CBNDeviceManager::CBNDeviceManager() = default;

CBNDeviceManager::~CBNDeviceManager()
{
    Release();
}

int32_t CBNDeviceManager::Init(void* context, Callback callback, void*)
{
    // Releasing first makes a repeated Init unregister the old handles and destroy the old window
    // rather than overwrite them.
    Release();
    auto window = std::make_unique<CBNDeviceManagerWnd>(this, &HandleMessage);
    window->Create();
    HWND handle = window->GetWindow();
    m_window = std::move(window);
    m_context = context;
    m_callback = callback;
    for (int i = 0; i < kInterfaceClassCount; ++i)
    {
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_reserved = 0;
        filter.dbcc_classguid = *kInterfaceClasses[i];
        // Handle i belongs to kInterfaceClasses[i]. A failed registration leaves a null entry,
        // which Release skips and GetNotificationCount does not count.
        m_notifications[i] = RegisterDeviceNotificationW(handle, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    }
    return 1;
}

void CBNDeviceManager::Release()
{
    for (HDEVNOTIFY& notification : m_notifications)
    {
        if (notification != nullptr)
            UnregisterDeviceNotification(notification);
        notification = nullptr;
    }
    m_context = nullptr;
    m_callback = nullptr;
    if (m_window)
    {
        m_window->Release();
        m_window.reset();
    }
}

void CBNDeviceManager::OnDeviceChange(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_DEVICECHANGE)
        return;
    const auto eventCode = static_cast<int32_t>(wParam);
    // Only the trace skips DBT_DEVNODES_CHANGED; the callback still receives that event too, with
    // lParam passed through unchanged as the event data.
    if (eventCode != static_cast<int32_t>(DBT_DEVNODES_CHANGED))
    {
        const std::u16string name = ZonString_Utf8ToUtf16(GetDeviceChangeEventName(eventCode));
        BNDEBUG_TraceMessage(3, kAllCategories, u"WM_DEVICECHANGE - %s", name.c_str());
    }
    if (m_callback != nullptr)
        m_callback(m_context, eventCode, reinterpret_cast<void*>(lParam));
}

HWND CBNDeviceManager::GetWindow() const
{
    return m_window ? m_window->GetWindow() : nullptr;
}

int CBNDeviceManager::GetNotificationCount() const
{
    int count = 0;
    for (HDEVNOTIFY notification : m_notifications)
        count += notification != nullptr ? 1 : 0;
    return count;
}

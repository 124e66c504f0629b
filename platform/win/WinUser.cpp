/*
 * Emulates Win32 windows, window classes and message queues on POSIX threads. One process-wide
 * WindowSystem, guarded by a single mutex, maps handles to Window records, lower-cased names to
 * classes, and threads to queues. Each thread gets a MessageQueue on first use, and its eventfd is
 * signalled whenever Enqueue adds an entry. Posted messages wait in the owner thread's deque until
 * PeekMessageW, GetMessageW or MixoraPumpMessages take them. A cross-thread SendMessageW blocks on
 * a SentMessage until Dispatch or DestroyWindow marks it finished. Device-change registrations
 * feed BroadcastDeviceInterface, which posts WM_DEVICECHANGE records that each message owns.
 */
#include "WinUser.h"

#include "PlatformFaults.h"
#include "PlatformHandles.h"
#include "PlatformText.h"
#include "PlatformWindows.h"
#include "WinSync.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace mixora::platform;

namespace
{

// Counts live windows in `windows` so UnregisterClassW can refuse a class that is still in use;
// CreateWindowExW increments it, and DestroyWindow and DestroyThreadWindows decrement it.
struct WindowClass
{
    std::u16string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int windowExtra = 0;
    int windows = 0;
};

// Rendezvous between a cross-thread SendMessageW and the owner's pump; `finished` is the wait
// predicate, so spurious wakeups of `done` are ignored.
struct SentMessage
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    LRESULT result = 0;
};

// The data a queued message carries. A type of its own: a shared vector of
// bytes would share its control block's vtable with whatever library of the
// process also exports one (Qt WebEngine does, without type information,
// which the sanitizers' type checks cannot read).
struct MessagePayload
{
    // The bytes start zeroed, so a record built in them has a zero reserved field and a terminated
    // name without writing either.
    explicit MessagePayload(size_t size) : bytes(size, 0) {}
    std::vector<uint8_t> bytes;
};

struct QueuedMessage
{
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::shared_ptr<MessagePayload> payload; // lParam points into it
    std::shared_ptr<SentMessage> sent;
};

// The descriptor is nonblocking, so Drain on a zero counter returns at once instead of blocking
// the pump. The quit request is a flag beside the deque rather than an entry, so it is reported
// only when nothing else matches.
struct MessageQueue
{
    int fd = -1;
    std::mutex mutex;
    std::deque<QueuedMessage> messages;
    bool quit = false;
    int quitCode = 0;
    MessageQueue() : fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~MessageQueue()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void Signal()
    {
        // Adds one to the eventfd counter, which makes the descriptor readable for poll or a
        // socket notifier.
        const uint64_t one = 1;
        (void)!::write(fd, &one, sizeof one);
    }
    void Drain()
    {
        // A non-semaphore eventfd read returns the whole counter and resets it to zero, so one
        // read clears any number of signals.
        uint64_t value = 0;
        (void)!::read(fd, &value, sizeof value);
    }
};

// `owner` is compared with the calling thread to decide direct calls and destroy rights;
// `ownerTid` is the numeric id that GetWindowThreadProcessId reports.
struct Window
{
    std::shared_ptr<WindowClass> cls;
    std::shared_ptr<MessageQueue> queue;
    std::thread::id owner;
    DWORD ownerTid = 0;
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    std::vector<uint8_t> extra;
    std::u16string title;
    // Set once destruction begins, so a DestroyWindow reached again from WM_DESTROY or WM_CLOSE
    // handling returns TRUE without sending the messages twice.
    bool destroying = false;
};

struct DeviceNotify final : HandleObject
{
    DeviceNotify() : HandleObject(HandleKind::DeviceNotify) {}
    HWND hwnd = nullptr;
    GUID classGuid{};
    bool allClasses = false;
};

struct WindowSystem
{
    std::mutex mutex;
    std::map<std::u16string, std::shared_ptr<WindowClass>> classes; // by lower-case name
    std::map<uintptr_t, std::shared_ptr<Window>> windows;
    std::map<std::thread::id, std::shared_ptr<MessageQueue>> queues;
    std::vector<std::shared_ptr<DeviceNotify>> notifications;
    // Handles start at 0x10010 and advance by 0x10, so the first windows are 0x10010, 0x10020 and
    // so on; values are never handed out again.
    uintptr_t nextWindow = 0x10010;
    // Atoms are only counted out from 0xC000; lookups always go by name.
    ATOM nextAtom = 0xC000;
};

WindowSystem& System()
{
    // Never deleted, so thread_local destructors that run during process exit can still lock and
    // use it.
    static WindowSystem* system = new WindowSystem;
    return *system;
}

void DestroyThreadWindows();

// Ends with the thread: its windows go without messages, its queue closes.
struct ThreadQueueHolder
{
    std::shared_ptr<MessageQueue> queue;
    ~ThreadQueueHolder() { DestroyThreadWindows(); }
};
thread_local ThreadQueueHolder tQueue;

// The thread_local check needs no lock; the system mutex is taken only to publish a new queue in
// the thread map.
std::shared_ptr<MessageQueue> ThisThreadQueue()
{
    if (!tQueue.queue)
    {
        tQueue.queue = std::make_shared<MessageQueue>();
        auto& s = System();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.queues[std::this_thread::get_id()] = tQueue.queue;
    }
    return tQueue.queue;
}

// Runs from the thread_local destructor: the thread's windows are removed without WM_DESTROY, but
// class counts still drop so their classes can be unregistered.
void DestroyThreadWindows()
{
    auto& s = System();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto self = std::this_thread::get_id();
    for (auto it = s.windows.begin(); it != s.windows.end();)
    {
        if (it->second->owner == self)
        {
            --it->second->cls->windows;
            it = s.windows.erase(it);
        }
        else
            ++it;
    }
    s.queues.erase(self);
}

// Returns a shared copy, so the Window outlives its erasure from the map for as long as the caller
// holds it.
std::shared_ptr<Window> FindWindow(HWND hwnd)
{
    auto& s = System();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == s.windows.end() ? nullptr : it->second;
}

LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto window = FindWindow(hwnd);
    if (!window)
        return 0;
    // The procedure is read under the mutex because SetWindowLongPtrW may replace it from another
    // thread. It is called after the lock is released so it can reenter functions that take the
    // same mutex.
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> lock(System().mutex);
        proc = window->proc;
    }
    return proc != nullptr ? proc(hwnd, message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
}

// Uses only the queue's own mutex and signals after releasing it; returns false when the handle no
// longer names a window.
bool Enqueue(HWND hwnd, QueuedMessage message)
{
    auto window = FindWindow(hwnd);
    if (!window)
        return false;
    message.hwnd = hwnd;
    {
        std::lock_guard<std::mutex> lock(window->queue->mutex);
        window->queue->messages.push_back(std::move(message));
    }
    window->queue->Signal();
    return true;
}

LRESULT Dispatch(const QueuedMessage& m)
{
    LRESULT result = 0;
    // An exception from a procedure is logged and turned into result 0, so a waiting sender is
    // still woken.
    try
    {
        result = CallProc(m.hwnd, m.message, m.wParam, m.lParam);
    }
    catch (...)
    {
        std::fprintf(stderr, "A window procedure threw while handling message 0x%04X\n", m.message);
    }
    if (m.sent)
    {
        std::lock_guard<std::mutex> lock(m.sent->mutex);
        m.sent->result = result;
        m.sent->finished = true;
        m.sent->done.notify_all();
    }
    return result;
}

// Scans in FIFO order and returns the first entry that matches. A null hwnd matches any window,
// and low == high == 0 means no range filter; for example, low 0x400 and high 0x7FFF accepts only
// WM_USER-range messages. The copy into `out` shares the payload, so lParam stays valid after
// removal.
bool TakeMessage(MessageQueue& q, HWND hwnd, UINT low, UINT high, bool remove, QueuedMessage& out)
{
    std::lock_guard<std::mutex> lock(q.mutex);
    for (auto it = q.messages.begin(); it != q.messages.end(); ++it)
    {
        const bool windowMatches = hwnd == nullptr || it->hwnd == hwnd;
        const bool rangeMatches = (low == 0 && high == 0) || (it->message >= low && it->message <= high);
        if (windowMatches && rangeMatches)
        {
            out = *it;
            if (remove)
                q.messages.erase(it);
            // The descriptor is reset only once the deque is empty, so it stays readable while any
            // entry waits; a PM_NOREMOVE match leaves the entry and so never drains.
            if (q.messages.empty())
                q.Drain();
            return true;
        }
    }
    if (q.messages.empty())
        q.Drain();
    return false;
}

void FailWindow()
{
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
}

} // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* lpwcx)
{
    if (auto fault = MIXORA_FAULT("RegisterClassExW"))
    {
        SetLastError(*fault);
        return 0;
    }
    // Class names below 0x10000, such as integer atoms, are rejected, as are an empty name and
    // per-window extra space outside 0..40000 bytes.
    if (lpwcx == nullptr || lpwcx->cbSize != sizeof(WNDCLASSEXW) || lpwcx->lpszClassName == nullptr ||
        reinterpret_cast<uintptr_t>(lpwcx->lpszClassName) < 0x10000 || lpwcx->lpszClassName[0] == 0 ||
        lpwcx->cbWndExtra < 0 || lpwcx->cbWndExtra > 40000)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto cls = std::make_shared<WindowClass>();
    cls->name = lpwcx->lpszClassName;
    cls->style = lpwcx->style;
    cls->proc = lpwcx->lpfnWndProc;
    cls->windowExtra = lpwcx->cbWndExtra;
    auto& s = System();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Keys are lower-cased, so "Foo" and "FOO" name the same class and the second registration
    // fails.
    const auto key = U16Lower(cls->name);
    if (s.classes.count(key))
    {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    s.classes[key] = cls;
    return s.nextAtom++;
}

BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE /*hInstance*/)
{
    if (lpClassName == nullptr || reinterpret_cast<uintptr_t>(lpClassName) < 0x10000)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    auto& s = System();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.classes.find(U16Lower(lpClassName));
    if (it == s.classes.end())
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (it->second->windows > 0)
    {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    s.classes.erase(it);
    return TRUE;
}

HCURSOR LoadCursorW(HINSTANCE /*hInstance*/, LPCWSTR lpCursorName)
{
    // Cursors have no meaning here; a stable non-null value for each id.
    return reinterpret_cast<HCURSOR>(0x20000 + (reinterpret_cast<uintptr_t>(lpCursorName) & 0xFFFF));
}

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    if (auto fault = MIXORA_FAULT("CreateWindowExW"))
    {
        SetLastError(*fault);
        return nullptr;
    }
    if (lpClassName == nullptr || reinterpret_cast<uintptr_t>(lpClassName) < 0x10000)
    {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // Fetched before locking, because ThisThreadQueue takes the same non-recursive mutex when it
    // creates a queue.
    auto queue = ThisThreadQueue();
    HWND hwnd = nullptr;
    {
        auto& s = System();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.classes.find(U16Lower(lpClassName));
        if (it == s.classes.end())
        {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        auto window = std::make_shared<Window>();
        window->cls = it->second;
        window->queue = queue;
        window->owner = std::this_thread::get_id();
        window->ownerTid = GetCurrentThreadId();
        window->proc = it->second->proc;
        window->extra.assign(static_cast<size_t>(it->second->windowExtra), 0);
        if (lpWindowName != nullptr)
            window->title = lpWindowName;
        ++it->second->windows;
        hwnd = reinterpret_cast<HWND>(s.nextWindow);
        s.nextWindow += 0x10;
        // The window is visible in the map before WM_NCCREATE, so the procedure can already call
        // GetWindowLongPtrW and SetWindowLongPtrW on it.
        s.windows[reinterpret_cast<uintptr_t>(hwnd)] = std::move(window);
    }
    CREATESTRUCTW create{};
    create.lpCreateParams = lpParam;
    create.hInstance = hInstance;
    create.hMenu = hMenu;
    create.hwndParent = hWndParent;
    create.cx = nWidth;
    create.cy = nHeight;
    create.x = X;
    create.y = Y;
    create.style = static_cast<LONG>(dwStyle);
    create.lpszName = lpWindowName;
    create.lpszClass = lpClassName;
    create.dwExStyle = dwExStyle;
    const auto createParam = reinterpret_cast<LPARAM>(&create);
    // WM_NCCREATE returning 0 or WM_CREATE returning -1 aborts creation; DestroyWindow then sends
    // WM_DESTROY and WM_NCDESTROY and unregisters the handle.
    if (!CallProc(hwnd, WM_NCCREATE, 0, createParam) || CallProc(hwnd, WM_CREATE, 0, createParam) == -1)
    {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return hwnd;
}

BOOL DestroyWindow(HWND hWnd)
{
    if (auto fault = MIXORA_FAULT("DestroyWindow"))
    {
        SetLastError(*fault);
        return FALSE;
    }
    auto window = FindWindow(hWnd);
    if (!window)
    {
        FailWindow();
        return FALSE;
    }
    if (window->owner != std::this_thread::get_id())
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(System().mutex);
        if (window->destroying)
            return TRUE;
        window->destroying = true;
    }
    // The window stays in the map until both messages return, so the procedure is still found
    // while it handles them.
    CallProc(hWnd, WM_DESTROY, 0, 0);
    CallProc(hWnd, WM_NCDESTROY, 0, 0);
    {
        auto& s = System();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.windows.erase(reinterpret_cast<uintptr_t>(hWnd));
        --window->cls->windows;
    }
    // Entries for this window are moved out under the queue lock, and their senders are notified
    // after it is released. Each waiting SendMessageW wakes with result 0, the SentMessage
    // default.
    std::deque<QueuedMessage> dropped;
    {
        std::lock_guard<std::mutex> lock(window->queue->mutex);
        auto& q = window->queue->messages;
        for (auto it = q.begin(); it != q.end();)
        {
            if (it->hwnd == hWnd)
            {
                dropped.push_back(std::move(*it));
                it = q.erase(it);
            }
            else
                ++it;
        }
    }
    for (auto& m : dropped)
    {
        if (m.sent)
        {
            std::lock_guard<std::mutex> lock(m.sent->mutex);
            m.sent->finished = true;
            m.sent->done.notify_all();
        }
    }
    return TRUE;
}

BOOL IsWindow(HWND hWnd)
{
    return FindWindow(hWnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
    auto window = FindWindow(hWnd);
    if (!window)
    {
        FailWindow();
        return 0;
    }
    if (lpdwProcessId != nullptr)
        *lpdwProcessId = GetCurrentProcessId();
    return window->ownerTid;
}

// Negative indexes other than GWLP_USERDATA and GWLP_WNDPROC, GWLP_HINSTANCE among them, fail with
// ERROR_INVALID_INDEX.
LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex)
{
    auto window = FindWindow(hWnd);
    if (!window)
    {
        FailWindow();
        return 0;
    }
    std::lock_guard<std::mutex> lock(System().mutex);
    switch (nIndex)
    {
    case GWLP_USERDATA:
        return window->userData;
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(window->proc);
    default:
        // With 16 extra bytes and an 8-byte LONG_PTR, offsets 0 through 8 are valid and 9 fails.
        // memcpy allows offsets that are not aligned.
        if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(LONG_PTR) <= window->extra.size())
        {
            LONG_PTR value = 0;
            std::memcpy(&value, window->extra.data() + nIndex, sizeof value);
            return value;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    auto window = FindWindow(hWnd);
    if (!window)
    {
        FailWindow();
        return 0;
    }
    std::lock_guard<std::mutex> lock(System().mutex);
    LONG_PTR previous = 0;
    switch (nIndex)
    {
    case GWLP_USERDATA:
        previous = window->userData;
        window->userData = dwNewLong;
        return previous;
    case GWLP_WNDPROC:
        previous = reinterpret_cast<LONG_PTR>(window->proc);
        window->proc = reinterpret_cast<WNDPROC>(dwNewLong);
        return previous;
    default:
        if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(LONG_PTR) <= window->extra.size())
        {
            std::memcpy(&previous, window->extra.data() + nIndex, sizeof previous);
            std::memcpy(window->extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
            return previous;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM /*lParam*/)
{
    switch (Msg)
    {
    case WM_NCCREATE:
        return TRUE;
    case WM_SYSCOMMAND:
        // The low four bits of the command are masked off before comparing, as Win32 reserves
        // them.
        if ((wParam & 0xFFF0) == SC_CLOSE)
            SendMessageW(hWnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_DEVICECHANGE:
    case WM_POWERBROADCAST:
    case WM_QUERYENDSESSION:
        return TRUE;
    default:
        return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return lpPrevWndFunc != nullptr ? lpPrevWndFunc(hWnd, Msg, wParam, lParam)
                                    : DefWindowProcW(hWnd, Msg, wParam, lParam);
}

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto window = FindWindow(hWnd);
    if (!window)
    {
        FailWindow();
        return 0;
    }
    // On the owner thread the procedure runs at once without queueing. From another thread, lParam
    // is queued as a raw pointer, which is valid because this caller blocks until the message is
    // handled or dropped.
    if (window->owner == std::this_thread::get_id())
        return CallProc(hWnd, Msg, wParam, lParam);
    QueuedMessage m;
    m.message = Msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.sent = std::make_shared<SentMessage>();
    auto sent = m.sent;
    if (!Enqueue(hWnd, std::move(m)))
    {
        FailWindow();
        return 0;
    }
    std::unique_lock<std::mutex> lock(sent->mutex);
    sent->done.wait(lock, [&] { return sent->finished; });
    return sent->result;
}

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (auto fault = MIXORA_FAULT("PostMessageW"))
    {
        SetLastError(*fault);
        return FALSE;
    }
    QueuedMessage m;
    m.message = Msg;
    m.wParam = wParam;
    m.lParam = lParam;
    if (!Enqueue(hWnd, std::move(m)))
    {
        FailWindow();
        return FALSE;
    }
    return TRUE;
}

BOOL PeekMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (lpMsg == nullptr)
        return FALSE;
    auto queue = ThisThreadQueue();
    QueuedMessage m;
    if (!TakeMessage(*queue, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0, m))
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        // WM_QUIT is reported only when no other entry matches and no window filter is set; with
        // PM_REMOVE the flag is cleared, so it is seen once.
        if (queue->quit && hWnd == nullptr)
        {
            if (wRemoveMsg & PM_REMOVE)
                queue->quit = false;
            *lpMsg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0, timeGetTime(), {0, 0}};
            return TRUE;
        }
        return FALSE;
    }
    // After dispatching, the recursive call looks for the next entry, so the caller only ever
    // receives plain posted messages.
    if (m.sent || m.payload)
    {
        // Sent messages and messages with data are dispatched here, as their
        // data lives only as long as the queue entry.
        Dispatch(m);
        return PeekMessageW(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg);
    }
    *lpMsg = MSG{m.hwnd, m.message, m.wParam, m.lParam, timeGetTime(), {0, 0}};
    return TRUE;
}

BOOL GetMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    if (lpMsg == nullptr)
        return -1;
    auto queue = ThisThreadQueue();
    for (;;)
    {
        // The 100 ms poll timeout makes the loop look again even if a signal was drained without a
        // matching entry.
        if (PeekMessageW(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE))
            return lpMsg->message == WM_QUIT ? FALSE : TRUE;
        pollfd p{queue->fd, POLLIN, 0};
        ::poll(&p, 1, 100);
    }
}

BOOL TranslateMessage(const MSG* /*lpMsg*/)
{
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* lpMsg)
{
    // Messages without a window, such as WM_QUIT, are not dispatched. No SentMessage is attached,
    // because sent messages never reach the caller.
    if (lpMsg == nullptr || lpMsg->hwnd == nullptr)
        return 0;
    QueuedMessage m;
    m.hwnd = lpMsg->hwnd;
    m.message = lpMsg->message;
    m.wParam = lpMsg->wParam;
    m.lParam = lpMsg->lParam;
    return Dispatch(m);
}

void PostQuitMessage(int nExitCode)
{
    auto queue = ThisThreadQueue();
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        // A second call before the flag is consumed only replaces the exit code.
        queue->quit = true;
        queue->quitCode = nExitCode;
    }
    queue->Signal();
}

int MixoraMessageQueueFd()
{
    return ThisThreadQueue()->fd;
}

// Takes every entry in order, including sent and payload messages, and leaves the quit flag
// untouched.
int MixoraPumpMessages()
{
    auto queue = ThisThreadQueue();
    int count = 0;
    QueuedMessage m;
    while (TakeMessage(*queue, nullptr, 0, 0, true, m))
    {
        Dispatch(m);
        ++count;
    }
    return count;
}

HDEVNOTIFY RegisterDeviceNotificationW(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags)
{
    if (auto fault = MIXORA_FAULT("RegisterDeviceNotificationW"))
    {
        SetLastError(*fault);
        return nullptr;
    }
    // Flags must be 0 or exactly DEVICE_NOTIFY_ALL_INTERFACE_CLASSES: 4 passes, while 1 or 5 leave
    // a stray bit and fail.
    if ((Flags & ~DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != DEVICE_NOTIFY_WINDOW_HANDLE)
    {
        SetLastError(ERROR_INVALID_FLAGS);
        return nullptr;
    }
    auto hwnd = static_cast<HWND>(hRecipient);
    if (!IsWindow(hwnd))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const auto* filter = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(NotificationFilter);
    // The filter must be an interface record at least large enough to reach dbcc_name; its class
    // GUID is ignored when all classes are requested.
    if (filter == nullptr || filter->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        filter->dbcc_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name))
    {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    auto notify = std::make_shared<DeviceNotify>();
    notify->hwnd = hwnd;
    notify->classGuid = filter->dbcc_classguid;
    notify->allClasses = (Flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0;
    {
        auto& s = System();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.notifications.push_back(notify);
    }
    // The registration is held both by the notification list and by the handle table;
    // unregistering removes it from both.
    return InsertHandle(notify);
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY Handle)
{
    auto notify = LookupAs<DeviceNotify>(Handle, HandleKind::DeviceNotify);
    if (!notify)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        auto& s = System();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Removes by pointer identity, so only this registration goes even if others target the
        // same window and class.
        s.notifications.erase(std::remove(s.notifications.begin(), s.notifications.end(), notify),
                              s.notifications.end());
    }
    RemoveHandle(Handle);
    return TRUE;
}

namespace mixora::platform
{

void BroadcastDeviceInterface(WPARAM event, const GUID& classGuid, const std::u16string& path)
{
    std::vector<HWND> targets;
    {
        auto& s = System();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Each window appears in the list once, so two matching registrations still produce a
        // single message.
        for (auto& n : s.notifications)
            if ((n->allClasses || IsEqualGUID(n->classGuid, classGuid)) &&
                std::find(targets.begin(), targets.end(), n->hwnd) == targets.end())
                targets.push_back(n->hwnd);
    }
    // dbcc_name sits at offset 28, after three DWORDs and a 16-byte GUID. A 10-character path with
    // 2-byte WCHAR gives 28 + 11 * 2 = 50 bytes, including the terminator.
    const size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (path.size() + 1) * sizeof(WCHAR);
    for (HWND hwnd : targets)
    {
        QueuedMessage m;
        m.message = WM_DEVICECHANGE;
        m.wParam = event;
        m.payload = std::make_shared<MessagePayload>(
            size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) ? sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) : size);
        auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(m.payload->bytes.data());
        record->dbcc_size = static_cast<DWORD>(size);
        record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        record->dbcc_classguid = classGuid;
        std::memcpy(record->dbcc_name, path.data(), path.size() * sizeof(WCHAR));
        m.lParam = reinterpret_cast<LPARAM>(record);
        // A window that has gone since the snapshot makes Enqueue return false, and it is skipped.
        Enqueue(hwnd, std::move(m));
    }
}

void BroadcastToAllWindows(UINT message, WPARAM wParam, LPARAM lParam)
{
    std::vector<HWND> targets;
    {
        auto& s = System();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Handles are copied under the lock and enqueued after it, since Enqueue takes the same
        // mutex through FindWindow.
        for (auto& [value, window] : s.windows)
            targets.push_back(reinterpret_cast<HWND>(value));
    }
    for (HWND hwnd : targets)
    {
        QueuedMessage m;
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        // No payload is attached, so lParam is passed as given and the message reaches the caller
        // of PeekMessageW rather than being dispatched inside it.
        Enqueue(hwnd, std::move(m));
    }
}

} // namespace mixora::platform

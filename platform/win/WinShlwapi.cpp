/*
 * Cuts a UTF-16 path in place at its last slash or backslash.
 */
#include "WinShlwapi.h"

BOOL PathRemoveFileSpecW(LPWSTR pszPath)
{
    if (pszPath == nullptr || pszPath[0] == u'\0')
        return FALSE;
    size_t length = 0;
    while (pszPath[length] != u'\0')
        ++length;
    size_t last = length;
    for (size_t i = 0; i < length; ++i)
    {
        if (pszPath[i] == u'/' || pszPath[i] == u'\\')
            last = i;
    }
    if (last == length)
    {
        // A bare file name: nothing remains.
        pszPath[0] = u'\0';
        return TRUE;
    }
    // "/name" and "C:\name" keep their root.
    size_t cut = last;
    // Worked examples: "/a/b" becomes "/a", "/a" becomes "/", and "C:\x" becomes "C:\". For "/"
    // alone, cut equals length, so it stays unchanged and the call returns FALSE.
    if (last == 0 || (last == 2 && pszPath[1] == u':'))
        cut = last + 1;
    if (cut >= length)
        return FALSE;
    pszPath[cut] = u'\0';
    return TRUE;
}

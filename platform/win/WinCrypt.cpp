#include "WinCrypt.h"

#include "WinSync.h"

BOOL CryptQueryObject(DWORD, const void*, DWORD, DWORD, DWORD, DWORD*, DWORD*, DWORD*, HCERTSTORE*, HCRYPTMSG*,
                      const void**)
{
    SetLastError(CRYPT_E_NO_MATCH);
    return FALSE;
}

BOOL CryptMsgGetParam(HCRYPTMSG, DWORD, DWORD, void*, DWORD*)
{
    SetLastError(CRYPT_E_INVALID_MSG_TYPE);
    return FALSE;
}

BOOL CryptMsgClose(HCRYPTMSG)
{
    return TRUE;
}

#pragma once
// How a failed remote call reads in the log. The link's own failures say what became of the
// link: the device did not answer within the call's bound (RapiCallTimeoutMs), the link was
// lost under the call, or there is no link (an earlier failure closed it); each with its
// number. Any other error is the device's Win32 number alone, as it always was.

#include "WinTypes.h"

#include <QString>

QString RemoteCallErrorText(DWORD dwError);

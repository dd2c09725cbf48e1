/*
 * Turns a failed remote call's code into log text: the three link failures get a phrase with the
 * number in parentheses, and any other code becomes its bare decimal number.
 */
#include "RemoteCallError.h"

#include "Rapi.h"

QString RemoteCallErrorText(DWORD dwError)
{
    switch (dwError) {
    case ERROR_TIMEOUT:
        return QStringLiteral("the device did not answer within %1 ms (%2)").arg(RapiCallTimeoutMs()).arg(dwError);
    case ERROR_CONNECTION_ABORTED:
        return QStringLiteral("the link to the device was lost (%1)").arg(dwError);
    case ERROR_NOT_CONNECTED:
        return QStringLiteral("there is no link to the device (%1)").arg(dwError);
    default:
        return QString::number(dwError);
    }
}

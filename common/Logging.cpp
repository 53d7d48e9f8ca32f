/*
 * Defines the logging categories, each showing warnings and above unless logging rules enable
 * debug output, and strips user info, query and fragment from addresses bound for the log.
 */
#include "Logging.h"

#include <QUrl>

Q_LOGGING_CATEGORY(lcHttp, "pelorin.http", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAccount, "pelorin.account", QtWarningMsg)
Q_LOGGING_CATEGORY(lcBrowser, "pelorin.browser", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSettings, "pelorin.settings", QtWarningMsg)
Q_LOGGING_CATEGORY(lcText, "pelorin.text", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPlatform, "pelorin.platform", QtWarningMsg)
Q_LOGGING_CATEGORY(lcClient, "pelorin.client", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNews, "pelorin.news", QtWarningMsg)

QString loggableUrl(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

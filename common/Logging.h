#pragma once

#include <QLoggingCategory>
#include <QString>

class QUrl;

// One category per area, so a developer can turn on exactly the part being looked at
// (QT_LOGGING_RULES="pelorin.http.debug=true"). Debug output is off by default; warnings
// are on. No message ever carries a password, PIN or credential value: name the field,
// never its content.
Q_DECLARE_LOGGING_CATEGORY(lcHttp) // pelorin.http: requests, replies, transport failures
Q_DECLARE_LOGGING_CATEGORY(lcAccount) // pelorin.account: account server replies
Q_DECLARE_LOGGING_CATEGORY(lcBrowser) // pelorin.browser: the web engine binding, fills
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // pelorin.settings: the settings store, cipher
Q_DECLARE_LOGGING_CATEGORY(lcText) // pelorin.text: the code page conversion
Q_DECLARE_LOGGING_CATEGORY(lcPlatform) // pelorin.platform: single instance, signals, launching
Q_DECLARE_LOGGING_CATEGORY(lcClient) // pelorin.client: the client's windows
Q_DECLARE_LOGGING_CATEGORY(lcNews) // pelorin.news: the notifier's polls and alerts

// An address as the log may show it: scheme, host, port and path. No user information,
// no query (the home page's address carries the member's password there, and any
// address may carry the member's values), no fragment.
QString loggableUrl(const QUrl &url);

#include "BrowserProfile.h"

#include "BrowserEngine.h"

#include <QWebEngineSettings>

BrowserProfile::BrowserProfile()
    : QWebEngineProfile() // no storage name: off the record
{
    setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);

    QWebEngineSettings *s = settings();
    s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    const std::pair<QWebEngineSettings::WebAttribute, bool> pinned[] = {
        {QWebEngineSettings::JavascriptEnabled, true},
        // The service's pages open windows of their own; the popup windows hold them.
        {QWebEngineSettings::JavascriptCanOpenWindows, true},
        {QWebEngineSettings::JavascriptCanAccessClipboard, false},
        {QWebEngineSettings::JavascriptCanPaste, false},
        {QWebEngineSettings::AllowWindowActivationFromJavaScript, false},
        {QWebEngineSettings::NavigateOnDropEnabled, false},
        {QWebEngineSettings::LocalContentCanAccessFileUrls, false},
        {QWebEngineSettings::LocalContentCanAccessRemoteUrls, false},
        {QWebEngineSettings::AllowRunningInsecureContent, false},
        {QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false},
        {QWebEngineSettings::PluginsEnabled, false},
        {QWebEngineSettings::FullScreenSupportEnabled, false},
        {QWebEngineSettings::ScreenCaptureEnabled, false},
        {QWebEngineSettings::HyperlinkAuditingEnabled, false},
        {QWebEngineSettings::DnsPrefetchEnabled, false},
        {QWebEngineSettings::WebRTCPublicInterfacesOnly, true},
        // An address that cannot be loaded shows the engine's error page, which stands
        // for that address (the reload button tries it again).
        {QWebEngineSettings::ErrorPageEnabled, true},
    };
    for (const auto &[attribute, on] : pinned)
        s->setAttribute(attribute, on);
}

BrowserProfile::~BrowserProfile() = default;

std::shared_ptr<BrowserProfile> BrowserProfile::shared()
{
    static std::weak_ptr<BrowserProfile> current;
    if (auto profile = current.lock())
        return profile;
    BrowserEngine::prepareEnvironment();
    std::shared_ptr<BrowserProfile> profile(new BrowserProfile);
    current = profile;
    return profile;
}

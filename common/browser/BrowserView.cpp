#include "BrowserView.h"

#include "AppError.h"
#include "BrowserPage.h"
#include "BrowserProfile.h"
#include "Logging.h"
#include "RendererLostPanel.h"
#include "RightClickFilter.h"
#include "Texts.h"

#include <QJsonObject>
#include <QPointer>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>

#include <utility>

BrowserView::BrowserView(QWidget *parent)
    : QWebEngineView(parent)
    , m_profile(BrowserProfile::shared())
    , m_page(new BrowserPage(m_profile.get(), this))
    , m_rightClickFilter(new RightClickFilter(this))
    , m_rendererLostPanel(new RendererLostPanel(this))
{
    setPage(m_page);

    connect(m_page, &BrowserPage::navigationRequested, this, &BrowserView::beforeNavigate);
    connect(m_page, &BrowserPage::scriptReport, this, &BrowserView::takeScriptReport);

    connect(m_page, &QWebEnginePage::loadProgress, this,
            [this](int progress) { emit progressChange(progress, ProgressMax); });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this] { emit progressChange(-1, ProgressMax); });
    connect(m_page, &QWebEnginePage::linkHovered, this, &BrowserView::statusTextChange);

    // The history changes when a document commits (the address changes, or a frame's does)
    // and when a renderer is lost; each of these is a moment to look at it again.
    connect(m_page, &QWebEnginePage::urlChanged, this, &BrowserView::updateCommandState);
    connect(m_page, &QWebEnginePage::loadStarted, this, &BrowserView::updateCommandState);
    connect(m_page, &QWebEnginePage::loadFinished, this, &BrowserView::updateCommandState);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, &BrowserView::updateCommandState);

    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                qCWarning(lcBrowser) << "the page's renderer ended:" << status << "exit code" << exitCode;
                // The document went with its renderer.
                m_rendererGone = true;
                forgetTopDocument();
                for (const auto &pending : QList(m_pendingFills))
                    finishFill(pending, -1);
                m_rendererLostPanel->showFor(status, exitCode);
                emit rendererLost();
            });
    connect(m_page, &QWebEnginePage::renderProcessPidChanged, this, [this](qint64 pid) {
        if (pid != 0)
            m_rendererGone = false;
    });
    // Whatever loads next takes the message's place (it shows again if that fails the
    // same way).
    connect(m_page, &QWebEnginePage::loadStarted, m_rendererLostPanel, &QWidget::hide);
    // A refused certificate shows the message once the load it belongs to has failed; the
    // engine's error page comes in under it.
    connect(m_page, &BrowserPage::certificateRefused, this, [this](const QUrl &url, CertificateProblem problem) {
        if (m_refusedCertificate == CertificateProblem::None) {
            m_refusedCertificate = problem;
            m_refusedUrl = url;
        }
    });
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_refusedCertificate = CertificateProblem::None; });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        const CertificateProblem problem = std::exchange(m_refusedCertificate, CertificateProblem::None);
        if (ok || problem == CertificateProblem::None)
            return;
        qCWarning(lcBrowser) << "the page was not loaded, its server's certificate was refused:"
                             << loggableUrl(m_refusedUrl);
        m_rendererLostPanel->showFor(problem);
        emit certificateRefused(m_refusedUrl, problem);
    });
    connect(m_rendererLostPanel, &RendererLostPanel::reloadRequested, this, &BrowserView::reloadRequested);

    connect(m_page, &QWebEnginePage::newWindowRequested, this, &BrowserView::takeNewWindowRequest);
}

BrowserView::~BrowserView()
{
    // The page goes before the profile it lives in.
    delete m_page;
}

QWebEngineProfile *BrowserView::profile() const
{
    return m_profile.get();
}

void BrowserView::setWindowOpener(WindowOpener opener)
{
    m_windowOpener = std::move(opener);
}

void BrowserView::takeNewWindowRequest(QWebEngineNewWindowRequest &request)
{
    // The address without its query, which may hold the member's account.
    const QString where = loggableUrl(request.requestedUrl());
    if (!m_windowOpener) {
        qCWarning(lcBrowser) << "a page's new window was refused, this view opens none:" << where;
        return;
    }
    // The opener says why when it refuses.
    BrowserView *view = m_windowOpener(request.requestedUrl(), request.requestedGeometry());
    if (!view)
        return;
    qCDebug(lcBrowser) << "a page opens a new window:" << where;
    request.openIn(view->page());
}

void BrowserView::Navigate(const QString &url)
{
    const QUrl target(url);
    if (url.trimmed().isEmpty() || !target.isValid() || target.isRelative())
        throw AppError(Texts::badAddress(url));
    m_page->load(target);
}

void BrowserView::GoBack()
{
    if (!history()->canGoBack())
        throw AppError(Texts::noPageBack());
    history()->back();
}

void BrowserView::GoForward()
{
    if (!history()->canGoForward())
        throw AppError(Texts::noPageForward());
    history()->forward();
}

void BrowserView::Stop()
{
    m_page->triggerAction(QWebEnginePage::Stop);
}

void BrowserView::fillHiddenInputs(const QString &documentId, const QList<Field> &fields,
                                   std::function<void(int written)> done)
{
    QJsonArray pairs;
    for (const Field &field : fields)
        pairs.append(QJsonArray {field.first, field.second});
    const QString source = BrowserPage::scriptCall(QStringLiteral("FillHiddenInputs.js"), {documentId, pairs});

    // The engine drops the answer of a script whose renderer is gone: answer such a
    // fill ourselves, once, so the caller always hears back.
    auto pending = std::make_shared<std::function<void(int)>>(done ? std::move(done) : [](int) {});
    m_pendingFills.append(pending);
    if (m_rendererGone) {
        QMetaObject::invokeMethod(
            this, [this, pending] { finishFill(pending, -1); }, Qt::QueuedConnection);
        return;
    }
    m_page->runJavaScript(source, BrowserPage::HiddenFromPageWorld,
                          [view = QPointer<BrowserView>(this), pending](const QVariant &result) {
                              if (view)
                                  view->finishFill(pending, result.isValid() ? result.toInt() : -1);
                          });
}

void BrowserView::finishFill(const std::shared_ptr<std::function<void(int)>> &pending, int written)
{
    if (!m_pendingFills.removeOne(pending))
        return; // answered already
    (*pending)(written);
}

void BrowserView::focusPage()
{
    setFocus(Qt::OtherFocusReason);
    m_page->runJavaScript(BrowserPage::scriptCall(QStringLiteral("FocusWindow.js")), BrowserPage::HiddenFromPageWorld);
}

void BrowserView::takeScriptReport(const QJsonObject &report)
{
    const QString event = report.value(QLatin1String("event")).toString();
    const QString url = report.value(QLatin1String("url")).toString();
    if (event == QLatin1String("navigate")) {
        emit beforeNavigate(url);
    } else if (event == QLatin1String("document")) {
        takeTopDocument(report);
    } else if (event == QLatin1String("complete")) {
        const bool isTop = report.value(QLatin1String("top")).toBool();
        if (isTop)
            takeTopDocument(report);
        // A frame that navigates on its own changes the history without any other sign.
        updateCommandState();
        // When an address cannot be loaded the engine shows its own error page in its
        // place; it stands for that address, so reloading it tries the address again.
        // (In a frame the failed address is unknown: the error page's own one is given.)
        if (isTop && url.startsWith(QLatin1String("chrome-error:")))
            emit documentComplete(m_page->url().toString(QUrl::FullyEncoded), true);
        else
            emit documentComplete(url, isTop);
    }
}

void BrowserView::takeTopDocument(const QJsonObject &report)
{
    const QString contentType = report.value(QLatin1String("contentType")).toString();
    m_hasDocument = true;
    m_isHtmlDocument
        = contentType == QLatin1String("text/html") || contentType == QLatin1String("application/xhtml+xml");
    m_documentId = report.value(QLatin1String("id")).toString();
    m_documentUrl = report.value(QLatin1String("loadedUrl")).toString();
}

void BrowserView::forgetTopDocument()
{
    m_hasDocument = false;
    m_isHtmlDocument = false;
    m_documentId.clear();
    m_documentUrl.clear();
}

void BrowserView::updateCommandState()
{
    const bool canGoForward = history()->canGoForward();
    const bool canGoBack = history()->canGoBack();
    if (canGoForward != m_canGoForward) {
        m_canGoForward = canGoForward;
        emit commandStateChange(CommandForward, canGoForward);
    }
    if (canGoBack != m_canGoBack) {
        m_canGoBack = canGoBack;
        emit commandStateChange(CommandBack, canGoBack);
    }
}

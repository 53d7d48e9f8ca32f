#pragma once

#include "CertificateProblem.h"

#include <QList>
#include <QPair>
#include <QRect>
#include <QUrl>
#include <QWebEngineView>

#include <functional>
#include <memory>

class BrowserPage;
class BrowserProfile;
class QWebEngineNewWindowRequest;
class RendererLostPanel;
class RightClickFilter;

// The embedded browser of the main window and of the popup windows: Qt WebEngine turned
// into the events and commands the main window's handlers are written against.
// Everything happens on the main thread; the events are delivered there. Right clicks
// on the page open no menu from the moment the view exists (RightClickFilter). Every
// view shows its pages in the program's one off-the-record profile (BrowserProfile).
// When the process drawing the page ends, or the top document's server is refused for its
// certificate, the view shows a message with a button in the page's place
// (RendererLostPanel) until the next load starts, instead of a blank page or the engine's
// own error page.
class BrowserView : public QWebEngineView
{
    Q_OBJECT

public:
    // The commands of commandStateChange.
    enum Command
    {
        CommandForward = 1,
        CommandBack = 2,
    };
    // The maximum of every progressChange.
    static constexpr int ProgressMax = 100;

    using Field = QPair<QString, QString>; // name and value of a hidden input

    // Who shows the windows that pages open (a link to a new window, window.open, the
    // menu's "open link in new window"): returns the view the new page is to live in,
    // made for it and showing nothing yet, or null to refuse the window. The geometry is
    // what the page asked for its contents in screen coordinates (window.open's
    // features), empty when it asked for none.
    using WindowOpener = std::function<BrowserView *(const QUrl &url, const QRect &requestedGeometry)>;

    explicit BrowserView(QWidget *parent = nullptr);
    ~BrowserView() override;

    // The profile the view's pages live in, shared by every view of the program (for its
    // downloads, say).
    QWebEngineProfile *profile() const;

    // Without an opener every new window is refused; each refusal is logged.
    void setWindowOpener(WindowOpener opener);

    // Opens the URL in the view. Throws AppError when the text is not an absolute URL;
    // a URL the engine cannot load fails later, without an exception (see loadFinished).
    void Navigate(const QString &url);
    // Step through the history. Throw AppError when there is no entry in that direction.
    void GoBack();
    void GoForward();
    // Stops loading. The engine reports no failure for it, so it never throws.
    void Stop();

    // Whether the view holds a top-level document, and whether it is an HTML one
    // (content type text/html or application/xhtml+xml). Both describe the latest top
    // document created, so they are already current while its frames report completion.
    // No document before the first one, nor after the renderer is lost.
    bool hasDocument() const { return m_hasDocument; }
    bool isHtmlDocument() const { return m_isHtmlDocument; }
    // Who that top document is: a random id it was given as it was created, and the
    // address it was loaded at (after any redirect, before any change of its own address
    // by a new hash or history.replaceState). An engine error page gives the engine's own
    // address. Both empty when there is no document.
    QString documentId() const { return m_documentId; }
    QString documentUrl() const { return m_documentUrl; }

    // In the top document only, and only when it is still the document of that id when
    // the script runs: sets the value of every input element of the HTML namespace (in an
    // HTML or an XHTML document) whose type property is "hidden" (so type="HIDDEN" too)
    // and whose name equals, case-sensitively, the name of one of the fields (the first
    // such field gives the value). done receives, always later and once, the number of
    // inputs written (0 when the document is another), or -1 when the page could not run
    // the script (no renderer, or it was lost meanwhile).
    void fillHiddenInputs(const QString &documentId, const QList<Field> &fields,
                          std::function<void(int written)> done = {});
    // Gives the page the keyboard focus: the view's and the page window's.
    void focusPage();

signals:
    // Before every navigation of the top document or of a frame (first loads, links,
    // redirects, history steps, form submissions), and in any frame for every click on a
    // javascript: link and every submission of a form to a javascript: address. (A
    // script's own assignment of a javascript: address to its location runs inside the
    // page and is seen by nobody.) Navigations are never cancelled.
    void beforeNavigate(const QString &url);
    // Once for every frame and once for the top document when each has loaded completely:
    // the frames first, the top last. url is the document's address. When the top address
    // cannot be loaded, the engine's error page completes in its place, as that address
    // (loadFinished then says false); a frame's error page gives the engine's own address.
    void documentComplete(const QString &url, bool isTop);
    // Whether forward (CommandForward) or back (CommandBack) can be used; sent whenever
    // that changes. Both start disabled.
    void commandStateChange(int command, bool enable);
    // Loading progress out of ProgressMax while the top document loads (0 as it starts);
    // -1 when it has ended, also when it failed or was stopped. A frame that navigates on
    // its own sends none.
    void progressChange(int progress, int progressMax);
    // The status text: the address of the link under the mouse, empty when none (also
    // sent as a load starts).
    void statusTextChange(const QString &text);
    // The process drawing the page has ended; the view shows the message in its place.
    void rendererLost();
    // The top document's server was refused for its certificate (nothing was asked of
    // it); the view shows the message in the page's place.
    void certificateRefused(const QUrl &url, CertificateProblem problem);
    // The member pressed the message's button to load the page again.
    void reloadRequested();

private:
    void takeScriptReport(const QJsonObject &report);
    void takeTopDocument(const QJsonObject &report);
    void forgetTopDocument();
    void takeNewWindowRequest(QWebEngineNewWindowRequest &request);
    void updateCommandState();
    void finishFill(const std::shared_ptr<std::function<void(int)>> &pending, int written);

    // Declared first: it outlives the page, which the destructor ends before it.
    std::shared_ptr<BrowserProfile> m_profile;
    BrowserPage *m_page;
    RightClickFilter *m_rightClickFilter;
    RendererLostPanel *m_rendererLostPanel;
    WindowOpener m_windowOpener;
    bool m_hasDocument = false;
    bool m_isHtmlDocument = false;
    QString m_documentId;
    QString m_documentUrl;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    bool m_rendererGone = false;
    // The certificate refused during the load under way, shown if the load fails: an error
    // of a frame's server leaves the top document's load whole.
    CertificateProblem m_refusedCertificate = CertificateProblem::None;
    QUrl m_refusedUrl;
    QList<std::shared_ptr<std::function<void(int)>>> m_pendingFills;
};

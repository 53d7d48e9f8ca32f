#pragma once

#include "CertificateProblem.h"

#include <QFrame>
#include <QWebEnginePage>

class QLabel;
class QPushButton;

// What a view shows in place of its page when the process that drew the page has ended
// (crashed, killed, run out of memory), or when the page's server was refused for its
// certificate: a message as large as the page, in Japanese, with the reason, and a button
// that asks for the page again. Plain widgets, so screen readers read it and the keyboard
// reaches the button.
class RendererLostPanel : public QFrame
{
    Q_OBJECT

public:
    explicit RendererLostPanel(QWidget *parent);

    // The reason, in the member's words.
    static QString reason(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);

    // Shows the message for that ending over the whole of the parent.
    void showFor(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    // Shows the message for a page whose server's certificate did not check out.
    void showFor(CertificateProblem problem);

    QLabel *heading() const { return m_heading; }
    QLabel *reasonLabel() const { return m_reason; }
    QPushButton *reloadButton() const { return m_reload; }

signals:
    void reloadRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showReason(const QString &reason);

    QLabel *m_heading;
    QLabel *m_reason;
    QPushButton *m_reload;
};

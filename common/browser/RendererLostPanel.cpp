/*
 * Builds a panel with a heading, a reason and a reload button that lies over the whole of its
 * parent and stays hidden until a showFor overload fills in the reason. Both overloads end in
 * showReason, which adds the common hint to the reason, sizes the panel to the parent's rect and
 * raises it. The event filter on the parent keeps that size on every resize and keeps the panel
 * above children added while it is visible. The button only re-emits reloadRequested, and nothing
 * here hides the panel again.
 */
#include "RendererLostPanel.h"

#include "Texts.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

RendererLostPanel::RendererLostPanel(QWidget *parent)
    : QFrame(parent)
    , m_heading(new QLabel(Texts::rendererLostHeading(), this))
    , m_reason(new QLabel(this))
    , m_reload(new QPushButton(Texts::reloadButton(), this))
{
    setObjectName(QStringLiteral("rendererLostPanel"));
    // Without a filled background, the page widget underneath would show through the frame.
    setAutoFillBackground(true);
    setFrameShape(QFrame::NoFrame);
    m_heading->setObjectName(QStringLiteral("rendererLostHeading"));
    QFont headingFont = m_heading->font();
    // The heading keeps the inherited family but is enlarged: a 9 pt font becomes 13.5 pt.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.5);
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    m_reason->setObjectName(QStringLiteral("rendererLostReason"));
    m_reason->setWordWrap(true);
    // Plain text shows the reason exactly as written, so characters that look like markup are
    // never taken for rich text.
    m_reason->setTextFormat(Qt::PlainText);
    m_reason->setAlignment(Qt::AlignHCenter);
    m_reload->setObjectName(QStringLiteral("rendererLostReload"));
    m_reload->setAccessibleName(Texts::reloadName());
    connect(m_reload, &QPushButton::clicked, this, &RendererLostPanel::reloadRequested);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(16);
    // The stretches are 1 above and 2 below, so of 300 px of spare height, 100 go above the group
    // and 200 below it.
    layout->addStretch(1);
    layout->addWidget(m_heading, 0, Qt::AlignHCenter);
    layout->addWidget(m_reason);
    layout->addWidget(m_reload, 0, Qt::AlignHCenter);
    layout->addStretch(2);

    // Over the whole of the page, whatever the view's size.
    parent->installEventFilter(this);
    // The panel stays hidden until showFor; the filter is already watching the parent, so the
    // first resize still sizes it.
    hide();
}

// NormalTerminationStatus breaks out of the switch and falls through to Ended, as would any status
// the switch does not list; exitCode is passed on in every case.
QString RendererLostPanel::reason(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
        break;
    case QWebEnginePage::AbnormalTerminationStatus:
        return Texts::rendererLostReason(Texts::RendererLoss::Abnormal, exitCode);
    case QWebEnginePage::CrashedTerminationStatus:
        return Texts::rendererLostReason(Texts::RendererLoss::Crashed, exitCode);
    case QWebEnginePage::KilledTerminationStatus:
        return Texts::rendererLostReason(Texts::RendererLoss::Killed, exitCode);
    }
    return Texts::rendererLostReason(Texts::RendererLoss::Ended, exitCode);
}

void RendererLostPanel::showFor(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    showReason(reason(status, exitCode));
}

void RendererLostPanel::showFor(CertificateProblem problem)
{
    showReason(Texts::certificateProblem(problem));
}

void RendererLostPanel::showReason(const QString &reason)
{
    m_reason->setText(reason + QLatin1Char('\n') + Texts::rendererLostHint());
    // Sized here as well, because the filter only follows resizes that happen after this point.
    setGeometry(parentWidget()->rect());
    show();
    raise();
}

bool RendererLostPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // The view puts a new page widget in when a new renderer starts: stay above it.
        else if (event->type() == QEvent::ChildAdded && isVisible())
            raise();
    }
    // Returning false lets the parent handle its own resize and child events as usual.
    return false;
}

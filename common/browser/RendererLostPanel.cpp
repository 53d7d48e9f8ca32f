#include "RendererLostPanel.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

RendererLostPanel::RendererLostPanel(QWidget *parent)
    : QFrame(parent)
    , m_heading(new QLabel(QStringLiteral("ページを表示できませんでした"), this))
    , m_reason(new QLabel(this))
    , m_reload(new QPushButton(QStringLiteral("再読み込み(&R)"), this))
{
    setObjectName(QStringLiteral("rendererLostPanel"));
    setAutoFillBackground(true);
    setFrameShape(QFrame::NoFrame);
    m_heading->setObjectName(QStringLiteral("rendererLostHeading"));
    QFont headingFont = m_heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.5);
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    m_reason->setObjectName(QStringLiteral("rendererLostReason"));
    m_reason->setWordWrap(true);
    m_reason->setTextFormat(Qt::PlainText);
    m_reason->setAlignment(Qt::AlignHCenter);
    m_reload->setObjectName(QStringLiteral("rendererLostReload"));
    m_reload->setAccessibleName(QStringLiteral("再読み込み"));
    connect(m_reload, &QPushButton::clicked, this, &RendererLostPanel::reloadRequested);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(16);
    layout->addStretch(1);
    layout->addWidget(m_heading, 0, Qt::AlignHCenter);
    layout->addWidget(m_reason);
    layout->addWidget(m_reload, 0, Qt::AlignHCenter);
    layout->addStretch(2);

    // Over the whole of the page, whatever the view's size.
    parent->installEventFilter(this);
    hide();
}

QString RendererLostPanel::reason(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
        return QStringLiteral("ページを表示する処理が終了しました。");
    case QWebEnginePage::AbnormalTerminationStatus:
        return QStringLiteral("ページを表示する処理が異常な状態で終了しました（終了コード %1）。").arg(exitCode);
    case QWebEnginePage::CrashedTerminationStatus:
        return QStringLiteral("ページを表示する処理が異常終了しました。");
    case QWebEnginePage::KilledTerminationStatus:
        return QStringLiteral("ページを表示する処理が強制終了されました。");
    }
    return QStringLiteral("ページを表示する処理が終了しました。");
}

void RendererLostPanel::showFor(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    m_reason->setText(reason(status, exitCode)
                      + QStringLiteral("\n［再読み込み］を押すと、もう一度ページを読み込みます。"));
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
    return false;
}

#include "FindBar.h"

#include "Texts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEngineView>

namespace {

QToolButton *barButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

FindBar::FindBar(QWebEngineView *view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
{
    setObjectName(QStringLiteral("findBar"));
    setAccessibleName(Texts::findBarName());
    // Its field and buttons are made when the bar is first opened: most sessions never
    // open it, and the window that holds it is made and first drawn without them (their
    // text layout, the font their ▲▼✕ fall back to, their polish).
    hide();

    // Ctrl+F belongs to the whole window of the view; F3 only while the bar is open.
    auto *open = new QShortcut(QKeySequence::Find, view, this, &FindBar::openBar, Qt::WindowShortcut);
    open->setObjectName(QStringLiteral("findShortcut"));
    new QShortcut(QKeySequence::FindNext, this, this, &FindBar::findNext, Qt::WindowShortcut);
    new QShortcut(QKeySequence::FindPrevious, this, this, &FindBar::findPrevious, Qt::WindowShortcut);

    // A new document has no marks: search it again while the bar is open.
    connect(view, &QWebEngineView::loadStarted, this, [this] { showResult(++m_generation, 0, 0); });
    connect(view, &QWebEngineView::loadFinished, this, [this] {
        if (isVisible() && !m_field->text().isEmpty())
            find(false);
    });
}

void FindBar::makeParts()
{
    if (m_field)
        return;
    m_field = new QLineEdit(this);
    auto *previous = barButton(QStringLiteral("▲"), Texts::findPrevious(), this);
    auto *next = barButton(QStringLiteral("▼"), Texts::findNext(), this);
    m_count = new QLabel(this);
    auto *close = barButton(QStringLiteral("✕"), Texts::findClose(), this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->setSpacing(4);
    auto *label = new QLabel(Texts::findLabel(), this);
    label->setBuddy(m_field);
    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setAccessibleName(Texts::findFieldName());
    m_field->setFixedWidth(220);
    // With its clear button: the button's picture is looked up in the desktop's icon
    // theme, which is no longer part of the window's start.
    m_field->setClearButtonEnabled(true);
    m_field->installEventFilter(this);
    m_count->setObjectName(QStringLiteral("findCount"));
    m_count->setAccessibleName(Texts::findCountName());
    m_count->setMinimumWidth(110);
    layout->addWidget(label);
    layout->addWidget(m_field);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(m_count);
    layout->addStretch(1);
    layout->addWidget(close);

    connect(m_field, &QLineEdit::textEdited, this, [this] { find(false); });
    connect(previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(close, &QToolButton::clicked, this, &FindBar::closeBar);
}

QLineEdit *FindBar::field()
{
    makeParts();
    return m_field;
}

void FindBar::openBar()
{
    makeParts();
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
    if (!m_field->text().isEmpty())
        find(false);
}

void FindBar::closeBar()
{
    hide();
    ++m_generation;
    if (m_view) {
        m_view->findText(QString()); // takes the marks off
        m_view->setFocus(Qt::OtherFocusReason);
    }
}

void FindBar::findNext()
{
    if (isVisible())
        find(false);
}

void FindBar::findPrevious()
{
    if (isVisible())
        find(true);
}

void FindBar::find(bool backward)
{
    if (!m_view || !m_field)
        return;
    const int generation = ++m_generation;
    const QString text = m_field->text();
    if (text.isEmpty()) {
        m_view->findText(QString());
        showResult(generation, 0, 0);
        return;
    }
    QPointer<FindBar> self(this);
    m_view->page()->findText(text, backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(),
                             [self, generation](const QWebEngineFindTextResult &result) {
                                 if (self)
                                     self->showResult(generation, result.activeMatch(), result.numberOfMatches());
                             });
}

void FindBar::showResult(int generation, int activeMatch, int matchCount)
{
    if (generation != m_generation)
        return;
    m_activeMatch = activeMatch;
    m_matchCount = matchCount;
    if (m_field) { // not when the bar was never opened
        m_count->setText(countText());
        // The field turns pink when the text is not on the page, as in other browsers.
        const bool notFound = matchCount == 0 && !m_field->text().isEmpty();
        m_field->setStyleSheet(notFound ? QStringLiteral("QLineEdit { background: #fde4e4; }") : QString());
    }
    emit resultShown(activeMatch, matchCount);
}

QString FindBar::countText() const
{
    if (!m_field || m_field->text().isEmpty())
        return QString();
    if (m_matchCount == 0)
        return Texts::findNoMatch();
    return Texts::findMatchOf(m_matchCount, m_activeMatch);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Esc closes the bar even while the window's Esc would stop a load.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
            closeBar();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            find(key->modifiers() & Qt::ShiftModifier);
            return true;
        default:
            break;
        }
    }
    return false;
}

#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class QWebEngineView;

// Find in page: a small bar under the view. Ctrl+F in the view's window opens it with
// the field focused; typing searches at once, Return and F3 go to the next match,
// Shift+Return and Shift+F3 to the previous one, and the bar shows how many matches the
// page has and which one is marked. Esc (or its close button) closes it, takes the marks
// off the page and gives the page the keyboard focus again.
class FindBar : public QWidget
{
    Q_OBJECT

public:
    explicit FindBar(QWebEngineView *view, QWidget *parent = nullptr);

    void openBar();
    void closeBar();
    void findNext();
    void findPrevious();

    // The search field (the bar's parts are made when it is first opened or asked for).
    QLineEdit *field();
    // What the latest answer of the page said; 0 and 0 before any.
    int matchCount() const { return m_matchCount; }
    int activeMatch() const { return m_activeMatch; }
    QString countText() const;

signals:
    // The page has answered the latest search (activeMatch counts from 1; 0 when none).
    void resultShown(int activeMatch, int matchCount);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeParts();
    void find(bool backward);
    void showResult(int generation, int activeMatch, int matchCount);

    QPointer<QWebEngineView> m_view;
    QLineEdit *m_field = nullptr;
    QLabel *m_count = nullptr;
    int m_generation = 0; // of the latest search, so a late answer to an earlier one is dropped
    int m_matchCount = 0;
    int m_activeMatch = 0;
};

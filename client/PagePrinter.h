#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QLabel;
class QPrinter;
class QWebEngineView;

// Prints the page of a view. Ctrl+P in the view's window, the page's own print button
// (window.print()) and the menu item open the system's print dialog, where printing to
// a PDF file is one of the printers. The status text says how it went; a print that
// fails is also told in a message.
class PagePrinter : public QObject
{
    Q_OBJECT

public:
    PagePrinter(QWebEngineView *view, QLabel *statusText);
    ~PagePrinter() override;

    // Asks with the print dialog, then prints; nothing when the member cancels.
    void printWithDialog();
    // Prints on the printer as set up, without asking. False (and nothing done) while
    // another print is still under way.
    bool print(std::unique_ptr<QPrinter> printer);
    bool isPrinting() const { return m_printer != nullptr; }

signals:
    void printed(bool success);

private:
    void finish(bool success);

    QPointer<QWebEngineView> m_view;
    QPointer<QLabel> m_statusText;
    std::unique_ptr<QPrinter> m_printer; // the engine draws on it until it says it is done
};

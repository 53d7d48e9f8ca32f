/*
 * Prints a view's page through one QPrinter held in m_printer, whose presence is also the busy
 * flag. printWithDialog() asks the member, print() starts the job, and finish() ends it. finish()
 * is reached from the view's printFinished or pdfPrintingFinished signal; it releases the printer,
 * sets the status text and emits printed.
 */
#include "PagePrinter.h"

#include "Logging.h"
#include "MessageDialog.h"
#include "Texts.h"

#include <QDir>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QShortcut>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineView>

PagePrinter::PagePrinter(QWebEngineView *view, QLabel *statusText)
    : QObject(view)
    , m_view(view)
    , m_statusText(statusText)
{
    // This object is the view's child and goes with it; Ctrl+P and window.print() both lead to the
    // dialog.
    new QShortcut(QKeySequence::Print, view, this, &PagePrinter::printWithDialog, Qt::WindowShortcut);
    connect(view, &QWebEngineView::printRequested, this, &PagePrinter::printWithDialog);
    connect(view, &QWebEngineView::printFinished, this, &PagePrinter::finish);
    connect(view, &QWebEngineView::pdfPrintingFinished, this,
            [this](const QString &, bool success) { finish(success); });
}

PagePrinter::~PagePrinter() = default;

void PagePrinter::printWithDialog()
{
    // A request while a job runs is ignored, because the engine is still drawing on the held
    // printer.
    if (!m_view || isPrinting())
        return;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const QString title = m_view->title().trimmed();
    printer->setDocName(title);
    // With no printer on the system the dialog offers the PDF file, named after the page.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        QString name = title.isEmpty() ? QStringLiteral("page") : title;
        // Characters that file names may not hold become underscores, so a title "a/b: c" gives
        // "a_b_ c.pdf".
        name.replace(QRegularExpression(QStringLiteral(R"([\\/:*?"<>|])")), QStringLiteral("_"));
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        printer->setOutputFileName(
            QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(name + QStringLiteral(".pdf")));
    }
    QPrintDialog dialog(printer.get(), m_view->window());
    dialog.setWindowTitle(Texts::printTitle());
    if (dialog.exec() != QDialog::Accepted)
        return;
    print(std::move(printer));
}

bool PagePrinter::print(std::unique_ptr<QPrinter> printer)
{
    if (!m_view || isPrinting())
        return false;
    m_printer = std::move(printer);
    if (m_statusText)
        m_statusText->setText(Texts::printing());
    if (m_printer->outputFormat() == QPrinter::PdfFormat && !m_printer->outputFileName().isEmpty()) {
        // The engine writes the PDF itself, text and all; drawn through the printer the
        // pages would become pictures.
        m_view->page()->printToPdf(m_printer->outputFileName(), m_printer->pageLayout(), m_printer->pageRanges());
    } else {
        m_view->print(m_printer.get());
    }
    return true;
}

void PagePrinter::finish(bool success)
{
    // With no held printer there is no job to finish, and the signal is ignored.
    if (!m_printer)
        return;
    // The file name is read before the printer goes, for the failure log.
    const QString output = m_printer->outputFileName();
    // Released first, so isPrinting() is already false while any message is shown.
    m_printer.reset();
    if (success) {
        if (m_statusText)
            m_statusText->setText(Texts::printed());
    } else {
        qCWarning(lcClient) << "printing the page failed" << output;
        if (m_statusText)
            m_statusText->setText(Texts::printFailedStatus());
        MessageDialog::show(m_view ? m_view->window() : nullptr, MessageDialog::Type::Error, Texts::printFailed());
    }
    emit printed(success);
}

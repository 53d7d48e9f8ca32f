#include "Application.h"

#include "AppError.h"
#include "Logging.h"
#include "MessageDialog.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    translateQtDialogs();
}

void Application::translateQtDialogs()
{
    // The dialogs Qt brings (where to save a download, printing) and the edit menus of
    // the text fields speak Japanese like the rest of the program.
    auto *texts = new QTranslator(QCoreApplication::instance());
    if (texts->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(texts);
    } else {
        qCWarning(lcClient) << "Qt's Japanese texts are missing from"
                            << QLibraryInfo::path(QLibraryInfo::TranslationsPath) << ": its dialogs stay in English";
        delete texts;
    }
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const AppError &error) {
        showError(error.message());
    } catch (const std::exception &error) {
        showError(QString::fromUtf8(error.what()));
    }
    return false;
}

void Application::showError(const QString &message)
{
    MessageDialog::show(activeWindow(), MessageDialog::Type::Error, message);
}

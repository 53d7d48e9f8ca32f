// The smallest program that shows a page: one QWebEngineView, the address from the
// command line, nothing else. The client's start-up and memory are measured against it.
//
// With PELORIN_BENCH_RELOAD_KEY set, F5 reloads the page as the view's own reload action
// does: the steady-state benchmark presses the client's reload key in both programs.
// Without it the program has no key of its own, so its start is the bare view's.
#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char *argv[])
{
    // As the client does, so that both draw the page the same way.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc != 2) {
        qWarning("usage: bench_minimal_view URL");
        return 2;
    }
    QWebEngineView view;
    // The client's window at its default size, so both lay out a page of the same width.
    view.resize(900, 760);
    if (qEnvironmentVariableIsSet("PELORIN_BENCH_RELOAD_KEY")) {
        auto *reload = new QShortcut(QKeySequence(Qt::Key_F5), &view);
        QObject::connect(reload, &QShortcut::activated, &view, &QWebEngineView::reload);
    }
    view.load(QUrl(QString::fromLocal8Bit(argv[1]), QUrl::StrictMode));
    view.show();
    return app.exec();
}

/*
 * Builds every message box of the program in one place. show() first checks whether the program is
 * closing, then whether a test handler is set, and only then builds a QMessageBox. The heading and
 * the test handler live in function-local statics, so they are set once and shared by every caller
 * in the process. The box puts the heading in its main label and the caller's text, line ends
 * normalised, in the informative label as plain text.
 */
#include "MessageDialog.h"

#include "Closing.h"
#include "Logging.h"
#include "Texts.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

MessageDialog::Handler &testHandler()
{
    static MessageDialog::Handler handler;
    return handler;
}

} // namespace

QString MessageDialog::caption(Type type)
{
    switch (type) {
    case Type::Error:
        return QStringLiteral("エラー");
    case Type::Information:
        return QStringLiteral("情報");
    case Type::Confirmation:
        return QStringLiteral("確認");
    }
    return {};
}

namespace {

QString &programHeading()
{
    static QString heading = Texts::productTitle();
    return heading;
}

} // namespace

QString MessageDialog::heading()
{
    return programHeading();
}

void MessageDialog::setHeading(const QString &heading)
{
    programHeading() = heading;
}

void MessageDialog::setHandlerForTesting(Handler handler)
{
    testHandler() = std::move(handler);
}

MessageDialog::Result MessageDialog::show(QWidget *parent, Type type, const QString &text, Buttons buttons,
                                          Result defaultButton)
{
    // With Ok alone the answer is always Ok; with Yes and No any default other than No becomes
    // Yes, so a default of Ok there reads as Yes.
    const Result byDefault
        = buttons == Buttons::Ok ? Result::Ok : (defaultButton == Result::No ? Result::No : Result::Yes);
    if (Closing::isUnderWay()) {
        // The text may carry what a server said: the log names only the kind.
        qCDebug(lcPlatform).noquote() << "A message (" << caption(type) << ") was not shown: the program is closing";
        return byDefault;
    }
    // The handler receives the resolved default, the same answer a closing program would have
    // returned.
    if (testHandler())
        return testHandler()(type, text, buttons, byDefault);

    QMessageBox box(parent);
    box.setWindowTitle(caption(type));
    box.setTextFormat(Qt::PlainText);
    // The heading stands as the main instruction, the text beneath it.
    box.setText(heading());
    box.setInformativeText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // Messages may carry what a server said: shown as the characters it sent, never as
    // markup or links.
    if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        informative->setOpenExternalLinks(false);
        informative->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    box.setIcon(type == Type::Error             ? QMessageBox::Critical
                    : type == Type::Information ? QMessageBox::Information
                                                : QMessageBox::Question);
    QFont headingFont = box.font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.15);
    // Both labels are found by their object names inside QMessageBox; if a name is not found, that
    // label keeps the box's own font and settings.
    if (auto *label = box.findChild<QWidget *>(QStringLiteral("qt_msgbox_label")))
        label->setFont(headingFont);

    QPushButton *ok = nullptr;
    QPushButton *yes = nullptr;
    if (buttons == Buttons::Ok) {
        ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
    } else {
        yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
        QPushButton *no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
        box.setDefaultButton(byDefault == Result::No ? no : yes);
        // Escape always answers No, whatever the default.
        box.setEscapeButton(no);
    }
    box.exec();
    if (buttons == Buttons::Ok)
        return Result::Ok;
    // Any button but Yes counts as No.
    return box.clickedButton() == yes ? Result::Yes : Result::No;
}

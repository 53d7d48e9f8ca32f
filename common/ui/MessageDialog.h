#pragma once

#include <QString>

#include <functional>

class QWidget;

// Every message the client shows goes through here: the application title as the
// heading, the text beneath it, the kind as the caption ("エラー", "情報", "確認").
class MessageDialog
{
public:
    enum class Type
    {
        Error,
        Information,
        Confirmation
    };
    enum class Buttons
    {
        Ok,
        YesNo
    };
    enum class Result
    {
        Ok,
        Yes,
        No
    };

    // Return takes `defaultButton` (with Yes and No; OK stands alone): a question about what
    // a server sent defaults to "いいえ", so that Return never acts on it. While the program
    // closes on a stop signal or the session's end nobody is there to answer: the message
    // is not shown, and the default button is the answer.
    static Result show(QWidget *parent, Type type, const QString &text, Buttons buttons = Buttons::Ok,
                       Result defaultButton = Result::Yes);

    static QString caption(Type type);
    // The program's title above every message: the product's name unless the program
    // names itself otherwise (the notifier goes by its tray name).
    static QString heading();
    static void setHeading(const QString &heading);

    // Tests answer messages themselves and see what the user would have read.
    using Handler = std::function<Result(Type type, const QString &text, Buttons buttons, Result defaultButton)>;
    static void setHandlerForTesting(Handler handler);
};

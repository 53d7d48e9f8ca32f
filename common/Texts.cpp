/*
 * Returns, one function per message, the fixed wording the windows show, filling in names, counts
 * and reasons with QString::arg or by concatenation. Line breaks are written into the text as
 * \r\n, and a letter marked with & is a menu or button's access key. Functions that take an enum
 * choose a wording in a switch; a value the switch breaks out of, or does not name, ends at the
 * return after it.
 */
#include "Texts.h"

#include <QDir>

namespace Texts {

QString productTitle()
{
    return QStringLiteral("FalvanePelorin クエンベルキット");
}

QString badAddress(const QString &url)
{
    return QStringLiteral("アドレスが正しくありません。\r\n%1").arg(url);
}

QString noPageBack()
{
    return QStringLiteral("戻る先のページがありません。");
}

QString noPageForward()
{
    return QStringLiteral("進む先のページがありません。");
}

QString rendererLostHeading()
{
    return QStringLiteral("ページを表示できませんでした");
}

QString rendererLostReason(RendererLoss loss, int exitCode)
{
    switch (loss) {
    case RendererLoss::Ended:
        break;
    case RendererLoss::Abnormal:
        // Only an abnormal end carries the exit code, filled into %1, so exit code 3 shows the
        // number 3 in the parentheses.
        return QStringLiteral("ページを表示する処理が異常な状態で終了しました（終了コード %1）。").arg(exitCode);
    case RendererLoss::Crashed:
        return QStringLiteral("ページを表示する処理が異常終了しました。");
    case RendererLoss::Killed:
        return QStringLiteral("ページを表示する処理が強制終了されました。");
    }
    return QStringLiteral("ページを表示する処理が終了しました。");
}

QString rendererLostHint()
{
    return QStringLiteral("［再読み込み］を押すと、もう一度ページを読み込みます。");
}

QString reloadButton()
{
    // The &R mark makes R the button's access key; reloadName() is the same word without the mark.
    return QStringLiteral("再読み込み(&R)");
}

QString reloadName()
{
    return QStringLiteral("再読み込み");
}

QString saveAsTitle()
{
    return QStringLiteral("名前を付けて保存");
}

QString cancelDownloads()
{
    return QStringLiteral("ダウンロードを中止");
}

QString downloadingFile(const QString &fileName, const QString &amount)
{
    // The two-argument arg() fills %1 and %2 in one pass, so a file name that itself holds "%2" is
    // not refilled with the amount.
    return QStringLiteral("ダウンロード中: %1（%2）").arg(fileName, amount);
}

QString downloadingFiles(int count, const QString &amount)
{
    // The count fills %1 and the amount %2, so with 3 files the line gives 3 followed by the
    // amount in full-width parentheses.
    return QStringLiteral("ダウンロード中: %1 件（%2）").arg(count).arg(amount);
}

QString downloadCancelled(const QString &fileName)
{
    return QStringLiteral("ダウンロードを中止しました: %1").arg(fileName);
}

QString downloadCompleted(const QString &fileName)
{
    return QStringLiteral("ダウンロードが完了しました: %1").arg(fileName);
}

QString downloadFailed(const QString &fileName)
{
    return QStringLiteral("ダウンロードできませんでした: %1").arg(fileName);
}

QString replaceFile(const QString &fileName)
{
    return QStringLiteral("「%1」はすでにあります。\r\n置き換えますか？").arg(fileName);
}

QString savedOpenFile(const QString &fileName)
{
    return QStringLiteral("「%1」を保存しました。\r\nファイルを開きますか？").arg(fileName);
}

QString savedProgramOpenFolder(const QString &fileName)
{
    // The adjacent literals join into one string before arg() runs, so %1 is the only placeholder
    // across all three lines.
    return QStringLiteral("「%1」を保存しました。\r\nプログラムとして動くファイルのため、ここからは開きません。\r\n"
                          "保存先のフォルダーを開きますか？")
        .arg(fileName);
}

QString downloadFailedBecause(const QString &fileName, const QString &reason)
{
    // The same one-pass fill as downloadingFile(): a reason that holds "%1" is not refilled with
    // the name.
    return QStringLiteral("「%1」をダウンロードできませんでした。\r\n%2").arg(fileName, reason);
}

QString downloadFailure(DownloadFailure failure)
{
    switch (failure) {
    case DownloadFailure::FolderNotWritable:
        return QStringLiteral("保存先のフォルダーに書き込めません。");
    case DownloadFailure::DiskFull:
        return QStringLiteral("ディスクの空き容量が足りません。");
    case DownloadFailure::NameTooLong:
        return QStringLiteral("ファイル名が長すぎます。");
    case DownloadFailure::FileTooLarge:
        return QStringLiteral("ファイルが大きすぎます。");
    case DownloadFailure::Unsafe:
        return QStringLiteral("ファイルが安全でないため保存できません。");
    case DownloadFailure::NotWritten:
        return QStringLiteral("ファイルを書き込めませんでした。");
    case DownloadFailure::ConnectionLost:
        return QStringLiteral("通信が途中で切れました。");
    case DownloadFailure::TimedOut:
        return QStringLiteral("通信がタイムアウトしました。");
    case DownloadFailure::ServerUnreachable:
        return QStringLiteral("サーバーに接続できません。");
    case DownloadFailure::NotPermitted:
        return QStringLiteral("このファイルをダウンロードする権限がありません。");
    case DownloadFailure::CertificateProblem:
        return QStringLiteral("サーバーの証明書に問題があります。");
    case DownloadFailure::NotSent:
        return QStringLiteral("サーバーがファイルを送れませんでした。");
    case DownloadFailure::Incomplete:
        return QStringLiteral("サーバーから届いたファイルが不完全です。");
    case DownloadFailure::NotNamed:
        return QStringLiteral("ダウンロードしたファイルに名前を付けられませんでした。");
    case DownloadFailure::Unknown:
        break;
    }
    return QStringLiteral("原因がわかりません。");
}

QString versionUnavailable()
{
    return QStringLiteral("情報の取得に失敗しました");
}

QString newsTitle()
{
    return QStringLiteral("FalvanePelorin");
}

QString noTrayIcon()
{
    return QStringLiteral("シェル通知アイコンが作成できません");
}

QString closeButton()
{
    return QStringLiteral("閉じる");
}

QString dataFolderFailed()
{
    return QStringLiteral("データフォルダの作成に失敗しました。");
}

QString accountRefused(const QString &userName)
{
    // The user name goes in by concatenation, in brackets on the first line, with a blank line
    // before the refusal.
    return QStringLiteral("【") + userName
        + QStringLiteral("】\r\n\r\nユーザー認証できませんでした。\r\n登録情報で設定内容をご確認ください。\r\n");
}

QString accountServerUnreachable()
{
    return QStringLiteral("サーバーに接続できませんでした。\r\n"
                          "ネットワークの接続をご確認ください。\r\n\r\n"
                          "ネットワークが復帰すると、自動的にログインしてホームページを開きます。");
}

QString loggingIn()
{
    return QStringLiteral("ログインしています…");
}

QString waitingForNetwork()
{
    return QStringLiteral("ネットワークの復帰を待っています…");
}

QString logInRetryIn(int seconds)
{
    // Under a minute only seconds show; from 60 on, whole minutes and the seconds left over, so
    // 125 gives 2 minutes 5 seconds with no zero padding.
    if (seconds < 60)
        return QStringLiteral("再接続まで %1 秒…").arg(seconds);
    return QStringLiteral("再接続まで %1 分 %2 秒…").arg(seconds / 60).arg(seconds % 60);
}

QString settingsNotSaved(const QString &location)
{
    // QSettings names files with '/', and toNativeSeparators() turns these into the platform's own
    // separators, backslashes on Windows, before the path is shown below a blank line.
    return QStringLiteral("設定を保存できませんでした。\r\n\r\n") + QDir::toNativeSeparators(location);
}

QString votingSetIncomplete()
{
    return QStringLiteral("IPAT加入者情報が正しく設定されていません\r\n[登録情報]ボタンから設定を行ってください。");
}

QString settingsAccountRefused()
{
    return QStringLiteral("ご指定のIDとパスワードでは認証できません。\r\n設定をご確認ください。\r\n");
}

QString accountFailure(const AccountProtocol::Failure &failure)
{
    using Kind = AccountProtocol::Failure::Kind;
    switch (failure.kind) {
    case Kind::None:
        return {};
    case Kind::Network:
        return networkProblem(failure.detail);
    case Kind::XmlParse:
        return QStringLiteral("XMLParseError=") + failure.detail;
    case Kind::ServerText:
        // The server's own text passes through serverReply(), so a long reply is cut to
        // ServerReplyLimit characters.
        return serverReply(failure.detail);
    case Kind::Certificate:
        // The certificate line is followed by a blank line and the note; with
        // CertificateProblem::None, certificateProblem() gives an empty string and only the two
        // breaks and the note remain.
        return certificateProblem(failure.certificate)
            + QStringLiteral("\r\n\r\n接続先を確かめられないため、メールアドレスやパスワードは送信していません。");
    }
    // A kind outside the switch ends here with an empty string, the same as None.
    return {};
}

QString certificateProblem(CertificateProblem problem)
{
    switch (problem) {
    case CertificateProblem::None:
        return {};
    case CertificateProblem::WrongHost:
        return QStringLiteral("サーバーの証明書を確認できません（別のサーバーの証明書です）。");
    case CertificateProblem::Expired:
        // Only an expired certificate also asks the member to check the computer's date and time,
        // since a wrong clock can make a valid certificate look out of date.
        return QStringLiteral("サーバーの証明書を確認できません（有効期限が切れています）。"
                              "パソコンの日付と時刻が正しいかどうかもご確認ください。");
    case CertificateProblem::UnknownAuthority:
        return QStringLiteral("サーバーの証明書を確認できません（発行元が不明です）。");
    case CertificateProblem::Other:
        break;
    }
    return QStringLiteral("サーバーの証明書を確認できません（証明書が正しくありません）。");
}

QString networkProblem(const QString &statusCode)
{
    return QStringLiteral("インターネット接続に問題が発生しました。\r\n\r\n"
                          "このアプリケーションはインターネットに接続している環境でご利用ください。\r\n\r\n"
                          "StatusCode=")
        + statusCode;
}

QString serverReply(const QString &text)
{
    // Sizes count UTF-16 code units; text of exactly ServerReplyLimit units comes back whole.
    if (text.size() <= ServerReplyLimit)
        return text;
    // Longer text keeps ServerReplyLimit minus one units plus one ellipsis, so the result is
    // exactly 400: a 500-unit reply loses its last 101 units.
    return text.left(ServerReplyLimit - 1) + QChar(0x2026);
}

QString wizardTitle()
{
    return QStringLiteral("FalvanePelorinクエンベルキットの初期設定");
}

QString wizardSignedUp()
{
    return QStringLiteral("パスワードを記載したメールを送信しました。"
                          "メールに記載されている6桁の数字を上の欄に記入して[次へ]ボタンを押してください");
}

QString wizardAlreadyRegistered()
{
    return QStringLiteral("このメールアドレスは既に登録済みです。パスワードをお忘れの場合、"
                          "再発行が可能です。\r\n\r\nパスワードの再発行をご希望ですか？");
}

QString wizardReminderSentRestart()
{
    // Two wordings for the same reminder mail: this one sends the member back to the first step,
    // reminderSent() asks for the new pass where they are.
    return QStringLiteral("パスワード再発行メールを送信しました。\r\n最初に戻り初期設定をやり直してください。");
}

QString wizardReminderSent()
{
    return QStringLiteral("パスワード再発行メールを送信しました。\r\n届いたパスワードを入力してください。");
}

QString wizardSignInFailed()
{
    return QStringLiteral("この情報で認証できませんでした。正しいメールアドレスとパスワードを入力し、"
                          "再度[次へ]ボタンを押してください。");
}

QString wizardNoAddress()
{
    return QStringLiteral("メールアドレスが入力されていません。");
}

QString wizardQuitUnfinished()
{
    return QStringLiteral("まだメールアドレスとパスワードの設定が完了していません。"
                          "FalvanePelorinクエンベルキットを使用するには、この設定を完了する"
                          "必要があります。\r\n\r\n本当に終了してもよろしいですか？");
}

QString downloadFallbackName()
{
    return QStringLiteral("ダウンロード");
}

QString frameSystemMenu()
{
    return QStringLiteral("システムメニュー");
}

QString frameRestoreItem()
{
    // Each system menu item carries its access key (&R, &N, &X, &C), while the caption button
    // texts further down carry none.
    return QStringLiteral("元のサイズに戻す(&R)");
}

QString frameMinimizeItem()
{
    return QStringLiteral("最小化(&N)");
}

QString frameMaximizeItem()
{
    return QStringLiteral("最大化(&X)");
}

QString frameCloseItem()
{
    return QStringLiteral("閉じる(&C)");
}

QString frameMinimize()
{
    return QStringLiteral("最小化");
}

QString frameMaximize()
{
    return QStringLiteral("最大化");
}

QString frameRestore()
{
    return QStringLiteral("元のサイズに戻す");
}

QString findBarName()
{
    return QStringLiteral("ページ内検索");
}

QString findLabel()
{
    return QStringLiteral("ページ内検索:");
}

QString findFieldName()
{
    return QStringLiteral("検索する文字");
}

QString findPrevious()
{
    // The shortcut named here is part of the label only; nothing in this function binds a key.
    return QStringLiteral("前を検索 (Shift+F3)");
}

QString findNext()
{
    return QStringLiteral("次を検索 (F3)");
}

QString findClose()
{
    return QStringLiteral("検索バーを閉じる (Esc)");
}

QString findCountName()
{
    return QStringLiteral("見つかった数");
}

QString findNoMatch()
{
    return QStringLiteral("見つかりません");
}

QString findMatchOf(int count, int active)
{
    // The count fills %1 and active %2, so findMatchOf(5, 2) reads as the second match of five.
    return QStringLiteral("%1 件中 %2 件目").arg(count).arg(active);
}

QString printTitle()
{
    return QStringLiteral("印刷");
}

QString printing()
{
    return QStringLiteral("印刷しています…");
}

QString printed()
{
    return QStringLiteral("印刷しました。");
}

QString printFailedStatus()
{
    return QStringLiteral("印刷できませんでした。");
}

QString printFailed()
{
    // The full sentence naming the page, beside printFailedStatus()'s shorter form.
    return QStringLiteral("ページを印刷できませんでした。");
}

QString versionWindowName()
{
    return QStringLiteral("バージョン情報");
}

} // namespace Texts

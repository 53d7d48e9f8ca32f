#include "Texts.h"

#include <QDir>

namespace Texts {

QString productTitle()
{
    return QStringLiteral("FalvanePelorin クエンベルキット");
}

QString dataFolderFailed()
{
    return QStringLiteral("データフォルダの作成に失敗しました。");
}

QString accountRefused(const QString &userName)
{
    return QStringLiteral("【") + userName
        + QStringLiteral("】\r\n\r\nユーザー認証できませんでした。\r\n登録情報で設定内容をご確認ください。\r\n");
}

QString settingsNotSaved(const QString &location)
{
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

} // namespace Texts

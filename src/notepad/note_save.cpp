#include "notepad/note_save.h"

#include <QDir>

namespace notepad {

QString oldNoteCopiesMessage(const QString &path, const QStringList &copies)
{
    if (copies.isEmpty())
        return {};
    QStringList quoted;
    for (const QString &copy : copies)
        quoted << QStringLiteral("“%1”").arg(QDir::toNativeSeparators(copy));
    return QStringLiteral("文件“%1”上次保存时被中断，可能只写入了一部分；原来的内容保存在%2。"
                          "请核对文件，确认无误后可以删除副本。")
            .arg(QDir::toNativeSeparators(path), quoted.join(u'、'));
}

}

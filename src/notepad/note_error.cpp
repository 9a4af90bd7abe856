/*
 * Builds the message-box text of a NoteError. It picks a verb from the action and a sentence from
 * the reason, then appends what a failed save kept. The result quotes the path between the verb
 * and the reason.
 */
#include "notepad/note_error.h"

#include <QDir>

namespace notepad {

QString NoteError::message() const
{
    QString verb;
    switch (m_action) {
    case Action::Open: verb = QStringLiteral("打开"); break;
    case Action::Read: verb = QStringLiteral("读取"); break;
    case Action::Save: verb = QStringLiteral("保存"); break;
    }
    QString reason;
    switch (m_reason) {
    // No failure gives empty text, whatever the action or kept state.
    case Reason::None: return {};
    // There is no path to quote here, so this case returns at once and adds no kept sentence.
    case Reason::EmptyPath: return QStringLiteral("无法%1文件：没有指定文件名。").arg(verb);
    case Reason::Missing: reason = QStringLiteral("文件不存在。"); break;
    case Reason::IsFolder: reason = QStringLiteral("这是一个文件夹，不是文件。"); break;
    case Reason::NotAFile: reason = QStringLiteral("这不是普通文件。"); break;
    case Reason::ReadOnly: reason = QStringLiteral("文件是只读的。"); break;
    case Reason::NoPermission: reason = QStringLiteral("没有访问权限。"); break;
    case Reason::HeldByNotepad: reason = QStringLiteral("文件已在记事本中打开，请先关闭它。"); break;
    case Reason::InUse: reason = QStringLiteral("文件正被其他程序使用。"); break;
    case Reason::FolderGone: reason = QStringLiteral("文件所在的文件夹不存在。"); break;
    case Reason::DiskFull: reason = QStringLiteral("磁盘已满。"); break;
    case Reason::TooLarge: reason = QStringLiteral("文件太大。"); break;
    case Reason::Planted:
        reason = QStringLiteral("文件属于其他用户，又位于人人可写的公共文件夹中，为安全起见不能写入。");
        break;
    case Reason::ReservedName: reason = QStringLiteral("这个文件名是系统保留的设备名，请换一个文件名。"); break;
    case Reason::Changed: reason = QStringLiteral("保存期间文件被其他程序修改了。"); break;
    case Reason::StateFolderUnsafe:
        // For this reason, the detail holds the folder's path and not the system's text.
        reason = QStringLiteral("存放副本的文件夹“%1”不是当前用户独有的文件夹，无法在其中保存原来内容的副本。")
                         .arg(QDir::toNativeSeparators(m_detail));
        break;
    // For Other, the detail is the system's own text; it gets a full stop added.
    case Reason::Other: reason = m_detail + QStringLiteral("。"); break;
    }
    // The kept sentence follows any reason, because setKept is independent of the reason.
    switch (m_kept) {
    case Kept::Nothing: break;
    case Kept::OldContent: reason += QStringLiteral("文件原来的内容没有改变。"); break;
    case Kept::OldCopy:
        reason += QStringLiteral("文件可能只写入了一部分，原来的内容保存在“%1”。").arg(QDir::toNativeSeparators(m_keptCopy));
        break;
    case Kept::Unplaced:
        // With no keptOld, the old content is unknown, so only the written copy is named.
        if (m_keptOld.isEmpty())
            reason += QStringLiteral("上次保存被中断，写入的内容保存在“%1”，可能不完整。").arg(QDir::toNativeSeparators(m_keptCopy));
        else
            reason += QStringLiteral("保存被中断，文件暂时不在原处：新的内容保存在“%1”，原来的内容保存在“%2”。")
                              .arg(QDir::toNativeSeparators(m_keptCopy), QDir::toNativeSeparators(m_keptOld));
        break;
    }
    // Paths are shown with the platform's separators, as in the kept sentences above.
    return QStringLiteral("无法%1文件“%2”：%3").arg(verb, QDir::toNativeSeparators(m_path), reason);
}

}

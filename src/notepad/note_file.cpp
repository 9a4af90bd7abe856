#include "notepad/note_file.h"

#include "notepad/gbk.h"
#include "notepad/note_save.h"
#include "notepad/note_store.h"

#include <QDir>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>

namespace notepad {
namespace {

// The largest note that is read: far beyond any note, small enough for its text to fit in memory.
constexpr qsizetype MaxNoteBytes = qsizetype(1) << 30;

using Reason = NoteError::Reason;
using Action = NoteError::Action;

void setError(NoteError *error, const NoteError &value)
{
    if (error)
        *error = value;
}

// Turns CR LF, lone CR and lone LF into one LF, in place; gives the new length.
qsizetype joinLineBreaks(char *data, qsizetype size)
{
    const char *firstCr = static_cast<const char *>(std::memchr(data, '\r', size_t(size)));
    if (!firstCr)
        return size;
    qsizetype to = firstCr - data;
    qsizetype from = to;
    while (from < size) {
        // data[from] is a CR.
        data[to++] = '\n';
        ++from;
        if (from < size && data[from] == '\n')
            ++from;
        const char *nextCr = static_cast<const char *>(std::memchr(data + from, '\r', size_t(size - from)));
        const qsizetype end = nextCr ? nextCr - data : size;
        std::memmove(data + to, data + from, size_t(end - from));
        to += end - from;
        from = end;
    }
    return to;
}

// Every CR LF, lone CR and lone LF as CR LF.
QByteArray withCrLfBreaks(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 8);
    const char *in = bytes.constData();
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = in[i];
        if (c == '\r' || c == '\n') {
            out.append("\r\n", 2);
            if (c == '\r' && i + 1 < size && in[i + 1] == '\n')
                ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

}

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
    case Reason::None: return {};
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
        reason = QStringLiteral("存放副本的文件夹“%1”不是当前用户独有的文件夹，无法在其中保存原来内容的副本。")
                         .arg(QDir::toNativeSeparators(m_detail));
        break;
    case Reason::Other: reason = m_detail + QStringLiteral("。"); break;
    }
    switch (m_kept) {
    case Kept::Nothing: break;
    case Kept::OldContent: reason += QStringLiteral("文件原来的内容没有改变。"); break;
    case Kept::OldCopy:
        reason += QStringLiteral("文件可能只写入了一部分，原来的内容保存在“%1”。").arg(QDir::toNativeSeparators(m_keptCopy));
        break;
    case Kept::Unplaced:
        if (m_keptOld.isEmpty())
            reason += QStringLiteral("上次保存被中断，写入的内容保存在“%1”，可能不完整。").arg(QDir::toNativeSeparators(m_keptCopy));
        else
            reason += QStringLiteral("保存被中断，文件暂时不在原处：新的内容保存在“%1”，原来的内容保存在“%2”。")
                              .arg(QDir::toNativeSeparators(m_keptCopy), QDir::toNativeSeparators(m_keptOld));
        break;
    }
    return QStringLiteral("无法%1文件“%2”：%3").arg(verb, QDir::toNativeSeparators(m_path), reason);
}

qsizetype noteTextLength(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();
    if (size == 0)
        return 0;
    // Most notes hold neither byte: then the text is all of it.
    const void *firstZero = std::memchr(p, 0x00, size_t(size));
    if (!firstZero && !std::memchr(p, 0x1A, size_t(size)))
        return size;
    // The text never reaches past the first 0x00, whichever character it belongs to.
    const qsizetype end = firstZero ? static_cast<const uchar *>(firstZero) - p + 1 : size;
    qsizetype i = 0;
    while (i < end) {
        const uchar b = p[i];
        if (b < 0x80) {
            if (b == 0x00 || b == 0x1A)
                return i;
            ++i;
        } else {
            if (i + 1 < size && p[i + 1] == 0x00)
                return i;
            i += 2;
        }
    }
    return std::min(i, size);
}

QString textFromNoteBytes(QByteArray bytes)
{
    bytes.truncate(noteTextLength(bytes));
    if (bytes.isEmpty())
        return {};
    // CR and LF never occur inside a GBK or GB18030 character, so line breaks are joined on the bytes.
    bytes.truncate(joinLineBreaks(bytes.data(), bytes.size()));
    // Every 0x1A left is the second byte of a character (the first would have ended the text). No GBK
    // character has it, so the pair becomes one U+FFFD instead of U+FFFD and a U+001A that a later open
    // would end the text at.
    if (!bytes.contains('\x1A'))
        return gbk::decode(bytes);
    QString text;
    qsizetype from = 0;
    for (qsizetype at = bytes.indexOf('\x1A'); at >= 0; at = bytes.indexOf('\x1A', from)) {
        text += gbk::decode(bytes.sliced(from, std::max(at - 1 - from, qsizetype(0))));
        text += QChar::ReplacementCharacter;
        from = at + 1;
    }
    return text + gbk::decode(bytes.sliced(from));
}

QByteArray noteBytesFromText(const QString &text)
{
    QByteArray bytes = gbk::encode(text);
    const qsizetype size = bytes.size();
    if (size == 0)
        return bytes;
    if (std::memchr(bytes.constData(), '\r', size_t(size)))
        return withCrLfBreaks(bytes);
    // The box gives LF alone: widen the bytes in place, moving each run between line feeds back to
    // its place from the end, so that no second copy of a large note is made.
    const qsizetype lineFeeds = std::count(bytes.cbegin(), bytes.cend(), '\n');
    if (lineFeeds == 0)
        return bytes;
    bytes.resize(size + lineFeeds);
    char *data = bytes.data();
    qsizetype from = size; // the bytes before it are still in their old place
    qsizetype to = size + lineFeeds;
    while (to != from) {
        // There is a line feed left, as to != from.
        const qsizetype start = qsizetype(std::string_view(data, size_t(from)).rfind('\n')) + 1;
        to -= from - start;
        std::memmove(data + to, data + start, size_t(from - start));
        data[--to] = '\n';
        data[--to] = '\r';
        from = start - 1;
    }
    return bytes;
}

NoteFiles::~NoteFiles()
{
    for (const auto &[number, file] : m_files)
        releaseNote(file.handle);
}

int NoteFiles::open(const QString &path, NoteError *error)
{
    setError(error, {});
    if (path.isEmpty()) {
        setError(error, NoteError(Action::Open, Reason::EmptyPath, path));
        return 0;
    }
    if (m_lastNumber == INT_MAX) {
        // Numbers are never reused, and none is left.
        setError(error, NoteError(Action::Open, Reason::Other, path, QStringLiteral("打开的文件太多")));
        return 0;
    }
    NoteError failure;
    FileId id;
    const NoteHandle handle = holdNote(path, &id, &failure);
    if (handle == NoHandle) {
        setError(error, failure);
        return 0;
    }
    const int number = ++m_lastNumber;
    m_files.emplace(number, OpenFile{handle, id, path});
    return number;
}

QString NoteFiles::readText(int number, NoteError *error)
{
    setError(error, {});
    const auto it = m_files.find(number);
    if (it == m_files.end())
        return {};
    const OpenFile &file = it->second;
    try {
        QByteArray bytes;
        if (const NoteError failure = readHeldNote(file.handle, file.path, MaxNoteBytes, &bytes)) {
            setError(error, failure);
            return {};
        }
        return textFromNoteBytes(std::move(bytes));
    } catch (const std::bad_alloc &) {
        setError(error, NoteError(Action::Read, Reason::TooLarge, file.path));
        return {};
    }
}

void NoteFiles::close(int number)
{
    const auto it = m_files.find(number);
    if (it == m_files.end())
        return;
    releaseNote(it->second.handle);
    m_files.erase(it);
}

bool NoteFiles::holds(const FileId &id) const
{
    return std::any_of(m_files.begin(), m_files.end(), [&](const auto &entry) { return entry.second.id == id; });
}

bool NoteFiles::write(const QString &path, QByteArrayView content, NoteError *error) const
{
    return saveNote(path, content, error, [this](const FileId &id) { return holds(id); });
}

NoteFiles &noteFiles()
{
    static NoteFiles files;
    return files;
}

int OpenNoteFile(const QString &path, NoteError *error)
{
    return noteFiles().open(path, error);
}

QString ReadNoteText(int number, NoteError *error)
{
    return noteFiles().readText(number, error);
}

void CloseNoteFile(int number)
{
    noteFiles().close(number);
}

bool WriteNoteFile(const QString &path, QByteArrayView content, NoteError *error)
{
    return noteFiles().write(path, content, error);
}

}

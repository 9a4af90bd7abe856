#include "notepad/note_file.h"

#include "forms/gbk.h"
#include "notepad/file_handle.h"
#include "notepad/note_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace notepad {
namespace {

// The largest note that is read: far beyond any note, small enough for its text to fit in memory.
constexpr qsizetype MaxNoteBytes = qsizetype(1) << 30;

using Reason = NoteError::Reason;
using Action = NoteError::Action;

bool folderExists(const QString &path)
{
    struct stat st;
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    return ::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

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

// Reads from the current position to the end; gives 0 or the errno of the failure.
int readToEnd(int fd, QByteArray &bytes, qsizetype expected)
{
    bytes.resize(std::max<qsizetype>(expected, 0) + 1); // one more byte to see the end at once
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // The file grew while it was read.
            if (bytes.size() > MaxNoteBytes)
                return EFBIG;
            bytes.resize(bytes.size() + std::max<qsizetype>(bytes.size() / 2, 65536));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);
    return 0;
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

NoteError NoteError::fromErrno(Action action, int errnoValue, const QString &path)
{
    const auto error = [&](Reason reason) { return NoteError(action, reason, path); };
    switch (errnoValue) {
    case ENOENT:
        // A save creates its file, so only a missing folder stops it.
        return error(action != Action::Save && folderExists(path) ? Reason::Missing : Reason::FolderGone);
    case ENOTDIR:
        return error(Reason::FolderGone);
    case EISDIR:
        return error(Reason::IsFolder);
    case EACCES:
    case EPERM: {
        struct stat st;
        const QByteArray name = QFile::encodeName(path);
        const bool readOnly = action != Action::Read && ::stat(name.constData(), &st) == 0
                && !hasWriteBits(st.st_mode);
        return error(readOnly ? Reason::ReadOnly : Reason::NoPermission);
    }
    case EROFS:
        return error(Reason::ReadOnly);
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
        return error(Reason::InUse);
    case ENOSPC:
    case EDQUOT:
        return error(Reason::DiskFull);
    case EFBIG:
    case EOVERFLOW:
        return error(Reason::TooLarge);
    default:
        return NoteError(action, Reason::Other, path, QString::fromLocal8Bit(std::strerror(errnoValue)));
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
    case Reason::Other: reason = m_detail + QStringLiteral("。"); break;
    }
    switch (m_kept) {
    case Kept::Nothing: break;
    case Kept::OldContent: reason += QStringLiteral("文件原来的内容没有改变。"); break;
    case Kept::OldCopy:
        reason += QStringLiteral("文件可能只写入了一部分，原来的内容保存在“%1”。").arg(QDir::toNativeSeparators(m_keptCopy));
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
    return gbk::decode(bytes);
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
        const char *lf = static_cast<const char *>(::memrchr(data, '\n', size_t(from)));
        const qsizetype start = lf - data + 1; // there is a line feed left, as to != from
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
        ::close(file.fd);
}

int NoteFiles::open(const QString &path, NoteError *error)
{
    setError(error, {});
    if (path.isEmpty()) {
        setError(error, NoteError(Action::Open, Reason::EmptyPath, path));
        return 0;
    }
    if (m_lastNumber == INT_MAX) {
        setError(error, NoteError::fromErrno(Action::Open, EMFILE, path));
        return 0;
    }
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that a pipe or device among the names cannot stall the program.
    Descriptor fd(::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        setError(error, NoteError::fromErrno(Action::Open, errno, path));
        return 0;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        setError(error, NoteError::fromErrno(Action::Open, errno, path));
        return 0;
    }
    if (!S_ISREG(st.st_mode)) {
        setError(error, NoteError(Action::Open, S_ISDIR(st.st_mode) ? Reason::IsFolder : Reason::NotAFile, path));
        return 0;
    }
    // The mode bits decide, for root too, who would otherwise open any file for writing.
    if (!hasWriteBits(st.st_mode)) {
        setError(error, NoteError(Action::Open, Reason::ReadOnly, path));
        return 0;
    }
    if (const int e = lockWholeFile(fd.get(), F_RDLCK)) {
        setError(error, isLockConflict(e) ? NoteError(Action::Open, Reason::InUse, path)
                                          : NoteError::fromErrno(Action::Open, e, path));
        return 0;
    }
    const int number = ++m_lastNumber;
    m_files.emplace(number, OpenFile{fd.release(), st.st_dev, st.st_ino, path});
    return number;
}

QString NoteFiles::readText(int number, NoteError *error)
{
    setError(error, {});
    const auto it = m_files.find(number);
    if (it == m_files.end())
        return {};
    const OpenFile &file = it->second;
    struct stat st;
    if (::fstat(file.fd, &st) != 0) {
        setError(error, NoteError::fromErrno(Action::Read, errno, file.path));
        return {};
    }
    const off_t position = ::lseek(file.fd, 0, SEEK_CUR);
    const qsizetype expected = position < 0 ? 0 : qsizetype(st.st_size - position);
    if (expected > MaxNoteBytes) {
        setError(error, NoteError(Action::Read, Reason::TooLarge, file.path));
        return {};
    }
    try {
        QByteArray bytes;
        if (const int e = readToEnd(file.fd, bytes, expected)) {
            setError(error, NoteError::fromErrno(Action::Read, e, file.path));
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
    ::close(it->second.fd);
    m_files.erase(it);
}

bool NoteFiles::holds(dev_t device, ino_t inode) const
{
    return std::any_of(m_files.begin(), m_files.end(), [&](const auto &entry) {
        return entry.second.device == device && entry.second.inode == inode;
    });
}

bool NoteFiles::write(const QString &path, QByteArrayView content, NoteError *error) const
{
    return saveNote(path, content, error, [this](const struct stat &st) { return holds(st.st_dev, st.st_ino); });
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

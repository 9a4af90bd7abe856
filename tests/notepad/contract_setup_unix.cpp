// The save contract's set-up on Linux: permission bits, hard links, a FIFO, processes that hold or lock
// a note, and a tmpfs mounted for the full-disk cases.
#include "contract_setup.h"
#include "other_process_unix.h"
#include "run_tool.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/statvfs.h>

// Makes the file readable but not writable by owner, group and others; false when chmod fails, as
// on a missing path.
bool makeReadOnly(const QString &path)
{
    return ::chmod(QFile::encodeName(path).constData(), 0444) == 0;
}

bool makeHardLink(const QString &existing, const QString &link)
{
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(link).constData()) == 0;
}

// Returns 0 when stat fails, so a missing file reads as having no names.
int linkCount(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_nlink) : 0;
}

// Keeps the permission bits along with set-user-ID, set-group-ID and sticky (07777) and drops the
// file-type bits; st starts zeroed, so a failed stat gives 0.
quint32 fileMarks(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// A FIFO under a note's name: a path that exists but is no regular file. Empty when mkfifo fails,
// for example when note.txt already exists.
QString makeNotAPlainFile(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("note.txt"));
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0 ? path : QString();
}

const notepad::NoteError::Reason savingNotAPlainFile = notepad::NoteError::Reason::NotAFile;

namespace {

class ProcessHolder : public Holder {
public:
    ProcessHolder(const QString &path, OtherProcess::Hold hold) : m_process(path, hold) {}
    bool holding() const override { return m_process.holding(); }

private:
    OtherProcess m_process;
};

}

// Only AnotherNotepad differs here; Locked and LiveSave both get the exclusive lock.
std::unique_ptr<Holder> holdAsAnotherProgram(const QString &path, Holder::Kind kind)
{
    // A save still writing its file holds a write lock on it, as a program that keeps a note to itself does.
    return std::make_unique<ProcessHolder>(path, kind == Holder::AnotherNotepad ? OtherProcess::NotepadOpen
                                                                                : OtherProcess::ExclusiveLock);
}

namespace {
// One temporary directory for the whole process, made on first use, which each SmallFileSystem
// mounts over.
QTemporaryDir &mountPoint()
{
    static QTemporaryDir dir;
    return dir;
}
}

SmallFileSystem::SmallFileSystem()
{
    // Mounting needs root; without it the folder stays empty and whyNot says why.
    if (::geteuid() != 0) {
        m_whyNot = QStringLiteral("only root mounts a small file system to fill");
        return;
    }
    const QString point = mountPoint().path();
    // runTool's result becomes whyNot, so empty means the mount worked; 512 KiB leaves a test
    // little room to fill.
    m_whyNot = runTool(QStringLiteral("mount"),
                       {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=512k"),
                        QStringLiteral("korvane-small"), point});
    m_mounted = m_whyNot.isEmpty();
    if (m_mounted)
        m_folder = point;
}

// Unmounts only what this object mounted; the directory itself outlives it.
SmallFileSystem::~SmallFileSystem()
{
    if (m_mounted)
        runTool(QStringLiteral("umount"), {m_folder});
}

qint64 SmallFileSystem::freeBytes() const
{
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(m_folder).constData(), &fs) != 0)
        return 0;
    // f_bavail counts blocks free to unprivileged users, in units of f_frsize: 100 blocks of 4096
    // bytes give 409600. 0 when statvfs fails, as on the empty folder when nothing was mounted.
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

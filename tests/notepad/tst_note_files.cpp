// Note files on disk as POSIX has them: round trips, failures that only POSIX knows (flock, files of the
// kernel's, size limits), what a save keeps of a note (symbolic links, owners, permission bits, extended
// attributes, ACLs, inode flags), the locks of a held note, and the table of open files. What every
// platform promises is in tst_note_save_contract.cpp.
#include "failure_table.h"
#include "file_bytes.h"
#include "notepad/note_file.h"
#include "notepad/note_save.h"
#include "other_process_unix.h"
#include "sealed_folder_unix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace notepad;
using Reason = NoteError::Reason;
using Action = NoteError::Action;


namespace {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

int openDescriptorCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).size());
}

// Saves in a child process whose files may not grow beyond a few kilobytes, as on a full disk.
// Gives the failure (its reason and what it kept), or no error when the save succeeded.
NoteError saveWithSizeLimit(const QString &path, const QByteArray &content)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const struct rlimit limit {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
        NoteError error;
        WriteNoteFile(path, content, &error);
        ::_exit(int(error.reason()) | int(error.kept()) << 5);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    NoteError error(Action::Save, WIFEXITED(status) ? Reason(WEXITSTATUS(status) & 31) : Reason::Other, path);
    error.setKept(NoteError::Kept(WIFEXITED(status) ? WEXITSTATUS(status) >> 5 : 0));
    return error;
}

// A file's extended attributes, names and values.
QMap<QByteArray, QByteArray> attributesOf(const QString &path)
{
    QMap<QByteArray, QByteArray> attributes;
    const QByteArray name = QFile::encodeName(path);
    QByteArray list(65536, '\0');
    const ssize_t size = ::listxattr(name.constData(), list.data(), size_t(list.size()));
    for (const QByteArray &attribute : list.left(std::max<ssize_t>(size, 0)).split('\0')) {
        if (attribute.isEmpty())
            continue;
        QByteArray value(65536, '\0');
        const ssize_t got = ::getxattr(name.constData(), attribute.constData(), value.data(), size_t(value.size()));
        attributes.insert(attribute, value.left(std::max<ssize_t>(got, 0)));
    }
    return attributes;
}

// An access ACL as the kernel stores it in system.posix_acl_access: a version, then (tag, permissions,
// id) entries. This one adds read access for one more user to rw-r-----.
QByteArray accessAclGivingReadTo(quint32 user)
{
    struct Entry {
        quint16 tag, permissions;
        quint32 id;
    };
    constexpr quint32 none = 0xFFFFFFFF;
    const Entry entries[] = {{0x01, 6, none}, {0x02, 4, user}, {0x04, 4, none}, {0x10, 4, none}, {0x20, 0, none}};
    const quint32 version = 2;
    QByteArray acl(reinterpret_cast<const char *>(&version), sizeof version);
    for (const Entry &entry : entries)
        acl.append(reinterpret_cast<const char *>(&entry), sizeof entry);
    return acl;
}

enum class NoteKind {
    Plain,
    HardLinked,
    OtherOwner,
    OtherOwnerSavedByAnotherUser,
    InSealedFolder,
    SymbolicLink,
    InodeFlags,
    TrustedAttribute,
    InAppendOnlyFolder,
};

// A file's inode flags (chattr); *ok false where the file system has none or they cannot be set.
unsigned inodeFlags(const QString &path, unsigned add = 0, bool *ok = nullptr)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done && add) {
        flags |= int(add);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0)
        ::close(fd);
    if (ok)
        *ok = done;
    return unsigned(flags);
}

}
Q_DECLARE_METATYPE(NoteKind)

class TestNoteFiles : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void reading_data();
    void reading();
    void failuresAndKeeping_data();
    void failuresAndKeeping();
    void savesKeepWhatTheNoteIs_data();
    void savesKeepWhatTheNoteIs();
    void heldNotesAreSeenByEitherKindOfLock();
    void tooLargeToRead();
    void openFilesTable();

    void initTestCase()
    {
        // Copies that cannot be made beside their note go to the state folder: one of the test's own.
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("state"))));
    }

private:
    QTemporaryDir m_dir;
};

void TestNoteFiles::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("two lines") << QStringLiteral("你好\nab")
                               << QByteArray("\xC4\xE3\xBA\xC3\r\nab");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("outside GBK") << QStringLiteral("😀\n한")
                                 << QByteArray("\x94\x39\xFC\x36\r\n\x83\x36\x84\x33");
    QTest::newRow("empty lines") << QStringLiteral("\n\na\n") << QByteArray("\r\n\r\na\r\n");
}

void TestNoteFiles::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("round.txt"));
    writeBytes(path, "old content that is longer than the new one");

    NoteError error;
    QVERIFY(WriteNoteFile(path, noteBytesFromText(text), &error));
    QVERIFY(!error);
    QCOMPARE(bytesOf(path), bytes);

    const int number = OpenNoteFile(path, &error);
    QVERIFY2(number != 0, qPrintable(error.message()));
    QCOMPARE(ReadNoteText(number, &error), text);
    QVERIFY(!error);
    CloseNoteFile(number);
}

void TestNoteFiles::reading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("binary file cut at 0x00") << QByteArray("abc\0def\x1A", 8) << QStringLiteral("abc");
    QTest::newRow("invalid GBK") << QByteArray("a\xFF" "b") << QStringLiteral("a\uFFFDb");
    QTest::newRow("lone first byte at the end") << QByteArray("\xC4\xE3\xBA") << QStringLiteral("你\uFFFD");
    QTest::newRow("empty file") << QByteArray() << QString();
}

void TestNoteFiles::reading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString path = m_dir.filePath(QStringLiteral("read.txt"));
    writeBytes(path, bytes);

    NoteError error;
    const int number = OpenNoteFile(path, &error);
    QVERIFY2(number != 0, qPrintable(error.message()));
    QCOMPARE(ReadNoteText(number, &error), text);
    QVERIFY(!error);
    CloseNoteFile(number);
    QCOMPARE(bytesOf(path), bytes); // opening and reading change nothing
}

// Each situation ends either in success or in one told reason, and never costs the old content.
enum class Situation {
    FlockedByAnotherProgram,
    KernelFile,
    SizeLimit,
    SizeLimitInPlace,
    SymbolicLink,
    Permissions,
};
Q_DECLARE_METATYPE(Situation)

void TestNoteFiles::failuresAndKeeping_data()
{
    addFailureColumns<Situation>();
    const auto row = [](auto... cells) { failureRow<Situation>(cells...); };
    row("open: flock(2)ed by another program", Situation::FlockedByAnotherProgram, Action::Open, Reason::InUse,
        "文件正被其他程序使用。");

    row("save: flock(2)ed by another program", Situation::FlockedByAnotherProgram, Action::Save, Reason::InUse,
        "文件正被其他程序使用。");
    row("save: a link to a file of the kernel's", Situation::KernelFile, Action::Save, Reason::NotAFile,
        "这不是普通文件。");
    row("save: file size limit", Situation::SizeLimit, Action::Save, Reason::TooLarge, "文件太大。");
    row("save: file size limit, hard-linked note", Situation::SizeLimitInPlace, Action::Save, Reason::TooLarge,
        "文件太大。");
    row("save: through a symbolic link", Situation::SymbolicLink, Action::Save, Reason::None);
    row("save: keeps permission bits", Situation::Permissions, Action::Save, Reason::None);
}

void TestNoteFiles::failuresAndKeeping()
{
    QFETCH(Situation, situation);
    QFETCH(Action, action);
    QFETCH(Reason, reason);
    QFETCH(QString, told);

    QTemporaryDir dir;
    const qsizetype openBefore = noteFiles().openCount();
    const QByteArray oldContent = oldNoteBytes;
    const QByteArray newContent = noteBytesFromText(QStringLiteral("新的\n内容"));
    QString path = dir.filePath(QStringLiteral("note.txt"));
    QString target = path; // the file that holds the content
    mode_t mode = 0644;
    std::unique_ptr<OtherProcess> other;

    switch (situation) {
    case Situation::FlockedByAnotherProgram:
    case Situation::SizeLimit:
    case Situation::SizeLimitInPlace:
        break;
    case Situation::SymbolicLink:
        target = dir.filePath(QStringLiteral("real.txt"));
        break;
    case Situation::Permissions:
        mode = 0604;
        break;
    case Situation::KernelFile: // the process's own name: harmless to write, should the save go through
        QVERIFY(QFile::link(QStringLiteral("/proc/self/comm"), path));
        break;
    }
    const bool targetExists = situation != Situation::KernelFile;
    if (targetExists) {
        writeBytes(target, oldContent);
        QVERIFY(::chmod(QFile::encodeName(target).constData(), mode) == 0);
    }
    if (situation == Situation::SymbolicLink)
        QVERIFY(QFile::link(QStringLiteral("real.txt"), path));
    if (situation == Situation::SizeLimitInPlace) // a second name: the note is rewritten in place
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath("other name.txt")).constData()) == 0);
    if (situation == Situation::FlockedByAnotherProgram)
        other = std::make_unique<OtherProcess>(path, OtherProcess::ExclusiveFlock);
    if (other)
        QVERIFY(other->holding());
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QByteArray nameBefore = bytesOf(QStringLiteral("/proc/self/comm"));

    NoteError error;
    if (action == Action::Open) {
        openAndReadOldNote(path, reason == Reason::None, &error);
        if (QTest::currentTestFailed())
            return;
    } else if (situation == Situation::SizeLimit || situation == Situation::SizeLimitInPlace) {
        error = saveWithSizeLimit(path, QByteArray(1 << 20, 'x'));
    } else {
        QCOMPARE(WriteNoteFile(path, newContent, &error), reason == Reason::None);
    }
    other.reset();

    QCOMPARE(error.reason(), reason);
    if (reason != Reason::None)
        QCOMPARE(error.message(), failureMessage(action, path, told, action == Action::Save && targetExists));
    QCOMPARE(noteFiles().openCount(), openBefore);

    // Nothing lost: a failed save leaves the old content and no stray file beside it; a save replaces
    // the content only, keeping the permission bits and a symbolic link.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), filesBefore);
    if (targetExists) {
        const bool saved = action == Action::Save && reason == Reason::None;
        QCOMPARE(bytesOf(target), saved ? newContent : oldContent);
        QCOMPARE(modeOf(target), mode);
    }
    if (situation == Situation::SymbolicLink)
        QCOMPARE(QFileInfo(path).symLinkTarget(), target);
    QCOMPARE(bytesOf(QStringLiteral("/proc/self/comm")), nameBefore);
}

void TestNoteFiles::savesKeepWhatTheNoteIs_data()
{
    QTest::addColumn<NoteKind>("kind");
    QTest::addColumn<bool>("inPlace"); // whether the note keeps its inode

    QTest::newRow("plain note") << NoteKind::Plain << false;
    QTest::newRow("hard-linked note") << NoteKind::HardLinked << true;
    QTest::newRow("note of another user, saved by root") << NoteKind::OtherOwner << false;
    QTest::newRow("note of another user, saved by a third who may write it")
        << NoteKind::OtherOwnerSavedByAnotherUser << true;
    QTest::newRow("writable note in a folder that takes no new file") << NoteKind::InSealedFolder << true;
    QTest::newRow("symbolic link") << NoteKind::SymbolicLink << false;
    QTest::newRow("inode flags (chattr +dA)") << NoteKind::InodeFlags << true;
    QTest::newRow("trusted.* attribute") << NoteKind::TrustedAttribute << false;
    QTest::newRow("note in an append-only folder (chattr +a)") << NoteKind::InAppendOnlyFolder << true;
}

// A save changes the note's bytes and nothing else: its other names, owner, group, permission bits,
// extended attributes and ACL stay, and nothing is left beside it or in the state folder.
void TestNoteFiles::savesKeepWhatTheNoteIs()
{
    QFETCH(NoteKind, kind);
    QFETCH(bool, inPlace);
    QTemporaryDir dir;
    const QString note = dir.filePath(QStringLiteral("笔记.txt"));
    const QString otherName = dir.filePath(QStringLiteral("other name.txt"));
    QString saved = note; // the name the player saves under
    const QByteArray oldContent = "old note, longer than the new one\r\n";
    const QByteArray newContent = noteBytesFromText(QStringLiteral("新的\n内容"));
    writeBytes(note, oldContent);
    const QByteArray noteName = QFile::encodeName(note);
    QVERIFY(::chmod(noteName.constData(), 0640) == 0);

    switch (kind) {
    case NoteKind::Plain:
        break;
    case NoteKind::HardLinked:
        QVERIFY(::link(noteName.constData(), QFile::encodeName(otherName).constData()) == 0);
        break;
    case NoteKind::OtherOwner:
    case NoteKind::OtherOwnerSavedByAnotherUser:
        if (::geteuid() != 0)
            QSKIP("only root can give a note to another user");
        QVERIFY(::chown(noteName.constData(), 1000, 1000) == 0);
        QVERIFY(::chmod(noteName.constData(), 0640) == 0);
        break;
    case NoteKind::InSealedFolder:
    case NoteKind::InAppendOnlyFolder:
        break;
    case NoteKind::InodeFlags: {
        bool ok = false;
        inodeFlags(note, FS_NODUMP_FL | FS_NOATIME_FL, &ok);
        if (!ok)
            QSKIP("this file system keeps no inode flags");
        break;
    }
    case NoteKind::TrustedAttribute:
        if (::geteuid() != 0)
            QSKIP("only root sets trusted.* attributes");
        if (::setxattr(noteName.constData(), "trusted.korvane", "root's", 6, 0) != 0)
            QSKIP("this file system keeps no trusted.* attributes");
        break;
    case NoteKind::SymbolicLink:
        saved = dir.filePath(QStringLiteral("link.txt"));
        QVERIFY(QFile::link(QStringLiteral("笔记.txt"), saved));
        break;
    }
    const bool hasAttributes = ::setxattr(noteName.constData(), "user.korvane.test", "标签", 6, 0) == 0;
    if (!hasAttributes)
        qInfo("this file system keeps no user.* attributes: only owner, links and permission bits are compared");
    else
        QVERIFY(::setxattr(noteName.constData(), "system.posix_acl_access", accessAclGivingReadTo(4321).constData(),
                           size_t(accessAclGivingReadTo(4321).size()), 0) == 0 || errno == ENOTSUP);
    if (kind == NoteKind::OtherOwnerSavedByAnotherUser) {
        // Everybody may write the note and make files in its folder, but only root could give a new
        // file the note's owner.
        QVERIFY(::chmod(noteName.constData(), 0666) == 0);
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
    }
    const QStringList namesBefore = entriesOf(dir.path());
    const QMap<QByteArray, QByteArray> attributesBefore = attributesOf(note);
    const unsigned flagsBefore = inodeFlags(note);
    std::unique_ptr<SealedFolder> sealed;
    if (kind == NoteKind::InSealedFolder) {
        sealed = std::make_unique<SealedFolder>(dir.path());
        if (!sealed->sealed())
            QSKIP(qPrintable(sealed->whyNot()));
    }
    bool appendOnly = false;
    const auto setAppendOnly = [&](bool on) {
        const int fd = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            ::close(fd);
        appendOnly = on && done;
        return done;
    };
    const auto noLongerAppendOnly = qScopeGuard([&] {
        if (appendOnly)
            setAppendOnly(false);
    });
    if (kind == NoteKind::InAppendOnlyFolder) {
        if (::geteuid() != 0)
            QSKIP("only root makes a folder append-only");
        if (!setAppendOnly(true))
            QSKIP("this file system has no append-only folders");
    }
    struct stat before {}, after {};
    QVERIFY(::stat(noteName.constData(), &before) == 0);

    if (kind == NoteKind::OtherOwnerSavedByAnotherUser) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const bool becameNobody = ::setgid(65534) == 0 && ::setuid(65534) == 0;
            ::_exit(becameNobody && WriteNoteFile(saved, newContent) ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the save as user nobody failed");
    } else {
        NoteError error;
        QVERIFY2(WriteNoteFile(saved, newContent, &error), qPrintable(error.message()));
    }
    sealed.reset();
    if (appendOnly)
        QVERIFY(setAppendOnly(false));

    QVERIFY(::stat(noteName.constData(), &after) == 0);
    QCOMPARE(inodeFlags(note), flagsBefore);
    QCOMPARE(bytesOf(note), newContent);
    QCOMPARE(after.st_ino == before.st_ino, inPlace);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_nlink, before.st_nlink);
    QCOMPARE(attributesOf(note), attributesBefore);
    if (hasAttributes)
        QCOMPARE(attributesBefore.value("user.korvane.test"), QByteArray("标签"));
    if (kind == NoteKind::HardLinked) {
        struct stat other {};
        QVERIFY(::stat(QFile::encodeName(otherName).constData(), &other) == 0);
        QCOMPARE(other.st_ino, after.st_ino);
        QCOMPARE(bytesOf(otherName), newContent);
    }
    if (kind == NoteKind::SymbolicLink)
        QCOMPARE(QFileInfo(saved).symLinkTarget(), note);
    QCOMPARE(entriesOf(dir.path()), namesBefore);
    QCOMPARE(entriesOf(stateFolder()), QStringList());
    QVERIFY(oldNoteCopies(saved).isEmpty());
}

// A note the notepad holds may be shared, never taken exclusively, by programs that lock with fcntl or
// with flock(2) (each open of the file locks on its own, as another program's would).
void TestNoteFiles::heldNotesAreSeenByEitherKindOfLock()
{
    const QString path = m_dir.filePath(QStringLiteral("held.txt"));
    writeBytes(path, "held");
    const int number = OpenNoteFile(path);
    QVERIFY(number != 0);
    const auto locks = [&](int kind) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        struct flock lock {};
        lock.l_type = short(kind == LOCK_EX ? F_WRLCK : F_RDLCK);
        lock.l_whence = SEEK_SET;
        const bool byFlock = ::flock(fd, kind | LOCK_NB) == 0;
        const bool byFcntl = ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
        ::close(fd);
        return std::pair(byFlock, byFcntl);
    };
    QCOMPARE(locks(LOCK_EX), std::pair(false, false));
    QCOMPARE(locks(LOCK_SH), std::pair(true, true));
    CloseNoteFile(number);
    QCOMPARE(locks(LOCK_EX), std::pair(true, true));
}

void TestNoteFiles::tooLargeToRead()
{
    // A sparse file just past the largest note that is read.
    const QString path = m_dir.filePath(QStringLiteral("huge.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize((qint64(1) << 30) + 1));
    file.close();

    NoteError error;
    const int number = OpenNoteFile(path, &error);
    QVERIFY(number != 0);
    QCOMPARE(ReadNoteText(number, &error), QString());
    QCOMPARE(error.reason(), Reason::TooLarge);
    QCOMPARE(error.message(), QStringLiteral("无法读取文件“%1”：文件太大。").arg(path));
    CloseNoteFile(number);
    QVERIFY(file.remove());
}

void TestNoteFiles::openFilesTable()
{
    const QString first = m_dir.filePath(QStringLiteral("first.txt"));
    const QString second = m_dir.filePath(QStringLiteral("second.txt"));
    writeBytes(first, "1");
    writeBytes(second, "");
    const int descriptorsBefore = openDescriptorCount();
    const qsizetype openBefore = noteFiles().openCount();

    const int a = OpenNoteFile(first);
    const int b = OpenNoteFile(second);
    const int again = OpenNoteFile(first); // the same file may be opened more than once
    QVERIFY(a != 0 && b != 0 && again != 0);
    QVERIFY(a != b && b != again && a != again);
    QCOMPARE(openDescriptorCount(), descriptorsBefore + 3);
    QCOMPARE(ReadNoteText(a), QStringLiteral("1"));
    QCOMPARE(ReadNoteText(a), QString()); // read on from the end
    QCOMPARE(ReadNoteText(b), QString());

    for (const int number : {a, b, again})
        CloseNoteFile(number);
    QCOMPARE(openDescriptorCount(), descriptorsBefore);
    QCOMPARE(noteFiles().openCount(), openBefore);

    // Closed and never issued numbers are no file: empty text, no error, closing does nothing.
    for (const int number : {a, 0, -1, again + 1000}) {
        NoteError error;
        QCOMPARE(ReadNoteText(number, &error), QString());
        QVERIFY(!error);
        CloseNoteFile(number);
    }
    QCOMPARE(openDescriptorCount(), descriptorsBefore);

    // Numbers are not reused, and a closed file may be saved again.
    const int later = OpenNoteFile(first);
    QVERIFY(later > again);
    QVERIFY(!WriteNoteFile(first, "2"));
    CloseNoteFile(later);
    QVERIFY(WriteNoteFile(first, "2"));
    QCOMPARE(bytesOf(first), QByteArray("2"));
}

QTEST_GUILESS_MAIN(TestNoteFiles)
#include "tst_note_files.moc"

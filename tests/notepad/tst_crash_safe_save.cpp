// Saves killed halfway, and saves whose system calls fail. A child process saves a large note through
// WriteNoteFile and is killed with SIGKILL after a random delay, anywhere from before the first byte to
// after the end, in each way of saving: replaced by rename (a plain note) and rewritten in place (a
// hard-linked note, a note in a folder that takes no new file). Afterwards the note holds exactly the
// old or exactly the new content, or, when the kill came in the middle of a rewrite, the complete old
// content is in a copy that the next open names. Nothing else is left for the player to trip over
// except unfinished files of the save, which the next save removes, also where extended attributes
// fail.
//
// Environment (optional):
//   KORVANE_KILLS=n      number of random kills per way (default 40); the full run uses 200:
//                        KORVANE_KILLS=200 tests/notepad/tst_crash_safe_save
//   KORVANE_KILL_SEED=s  the seed of the delays (default 1)
#include "file_bytes.h"
#include "notepad/note_file.h"
#include "notepad/note_save.h"
#include "other_process_unix.h"
#include "sealed_folder_unix.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <functional>
#include <csignal>
#include <cstdio>
#include <memory>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace notepad;

namespace {

// Set in a child that is to die at the moment its save renames its new file over the note.
bool dieAtRename = false;
// Set where extended attributes are to fail as on a file system without them.
bool attributesFail = false;
// How many of the next calls of ftruncate fail as a failing disk would.
int ftruncateFailures = 0;
// Set in a child that is to die when its rewrite in place sets the note's new length.
bool dieAtTruncate = false;
// Run once, at the next fsync or kernel copy: another program writing the note meanwhile.
std::function<void()> atNextFsync, atNextCopy;

}

// The save's system calls, seen here before the C library's.
extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags)
{
    if (dieAtRename)
        ::kill(::getpid(), SIGKILL);
    return int(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

extern "C" int renameat(int fromFolder, const char *from, int toFolder, const char *to)
{
    return renameat2(fromFolder, from, toFolder, to, 0);
}

extern "C" ssize_t fgetxattr(int fd, const char *name, void *value, size_t size)
{
    if (attributesFail) {
        errno = ENOTSUP;
        return -1;
    }
    return ::syscall(SYS_fgetxattr, fd, name, value, size);
}

extern "C" int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags)
{
    if (attributesFail) {
        errno = ENOTSUP;
        return -1;
    }
    return int(::syscall(SYS_fsetxattr, fd, name, value, size, flags));
}

extern "C" int fsync(int fd)
{
    if (atNextFsync)
        std::exchange(atNextFsync, nullptr)();
    return int(::syscall(SYS_fsync, fd));
}

extern "C" ssize_t copy_file_range(int in, loff_t *inOffset, int out, loff_t *outOffset, size_t size, unsigned flags)
{
    if (atNextCopy)
        std::exchange(atNextCopy, nullptr)();
    return ::syscall(SYS_copy_file_range, in, inOffset, out, outOffset, size, flags);
}

extern "C" int ftruncate(int fd, off_t length)
{
    if (dieAtTruncate)
        ::kill(::getpid(), SIGKILL);
    if (ftruncateFailures > 0) {
        --ftruncateFailures;
        errno = EIO;
        return -1;
    }
    return int(::syscall(SYS_ftruncate, fd, length));
}

namespace {

// Note number `generation`: CR LF lines that name the note and their own place, so that two notes
// differ in every line and a mix shows where it begins. Sizes vary from 4 to 6 MB.
QByteArray noteContent(int generation)
{
    const qsizetype size = (qsizetype(4) << 20) + qsizetype(generation % 3) * (qsizetype(1) << 20);
    QByteArray bytes;
    bytes.reserve(size + 64);
    char line[64];
    for (qsizetype offset = 0; bytes.size() < size; offset += 32) {
        const int n = std::snprintf(line, sizeof line, "note %06d at %010lld 笔记\r\n", generation, (long long)offset);
        bytes.append(line, n);
    }
    bytes.truncate(size);
    return bytes;
}

// Where two contents first differ, for the report.
qsizetype firstDifference(const QByteArray &a, const QByteArray &b)
{
    const auto end = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < end; ++i)
        if (a[i] != b[i])
            return i;
    return end;
}

// The names a save gives the files it is still writing beside a note: a dot, the note's name,
// ".korvane-new-" and six letters or digits.
bool isUnfinishedName(const QString &name, const QString &note)
{
    const QString prefix = u'.' + note + QStringLiteral(".korvane-new-");
    if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
        return false;
    return std::all_of(name.end() - 6, name.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; });
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Saves in a child process; `killAfterNs` < 0 lets it finish. Gives how the child ended.
struct ChildSave {
    bool killed = false; // died of SIGKILL (and not by finishing first)
    bool saved = false;  // finished and WriteNoteFile gave true
};
ChildSave saveInChild(const QString &path, const QByteArray &content, qint64 killAfterNs, bool killAtRename = false)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        dieAtRename = killAtRename;
        ::_exit(WriteNoteFile(path, content) ? 0 : 1);
    }
    if (killAfterNs >= 0) {
        const timespec delay{time_t(killAfterNs / 1000000000), long(killAfterNs % 1000000000)};
        ::nanosleep(&delay, nullptr);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildSave result;
    result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    result.saved = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

// Saves in a child process that reports the moment WriteNoteFile has returned; gives the
// nanoseconds from the fork to that moment, or -1 when the save failed.
qint64 timedSaveInChild(const QString &path, const QByteArray &content)
{
    int done[2];
    if (::pipe(done) != 0)
        return -1;
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const char saved = WriteNoteFile(path, content) ? 'y' : 'n';
        (void)!::write(done[1], &saved, 1);
        ::_exit(0);
    }
    ::close(done[1]);
    char saved = 'n';
    const bool answered = ::read(done[0], &saved, 1) == 1;
    const qint64 ns = clock.nsecsElapsed();
    ::close(done[0]);
    ::waitpid(pid, nullptr, 0);
    return answered && saved == 'y' ? ns : -1;
}

}

enum class Way { Rename, InPlaceHardLink, InPlaceSealedFolder };
Q_DECLARE_METATYPE(Way)

class TestCrashSafeSave : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void killsAtRandomMoments_data();
    void killsAtRandomMoments();
    void killBetweenNamingAndRenaming_data();
    void killBetweenNamingAndRenaming();
    void failingSystemCalls_data();
    void failingSystemCalls();
    void killedRewriteIsToldByAnyName();
    void changedWhileSaving_data();
    void changedWhileSaving();

private:
    QTemporaryDir m_state;
};

void TestCrashSafeSave::initTestCase()
{
    // Copies that cannot be made beside their note go to the state folder: one of the test's own.
    QVERIFY(m_state.isValid());
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
}

void TestCrashSafeSave::killsAtRandomMoments_data()
{
    QTest::addColumn<Way>("way");
    QTest::newRow("replaced by rename: plain note") << Way::Rename;
    QTest::newRow("rewritten in place: hard-linked note") << Way::InPlaceHardLink;
    QTest::newRow("rewritten in place: folder that takes no new file") << Way::InPlaceSealedFolder;
}

void TestCrashSafeSave::killsAtRandomMoments()
{
    QFETCH(Way, way);
    bool ok = false;
    const int kills = qEnvironmentVariableIntValue("KORVANE_KILLS", &ok);
    const int killCount = ok ? kills : 40;
    const unsigned seed = qEnvironmentVariable("KORVANE_KILL_SEED", QStringLiteral("1")).toUInt();
    std::mt19937_64 rng(seed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = QStringLiteral("笔记.txt");
    const QString target = dir.filePath(name);
    QStringList noteNames = {name};
    const QString stateFolder = notepad::stateFolder();

    int generation = 0;
    QByteArray current = noteContent(generation);
    QVERIFY(WriteNoteFile(target, current));
    if (way == Way::InPlaceHardLink) {
        noteNames << QStringLiteral("other name.txt");
        QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(dir.filePath(noteNames[1])).constData()) == 0);
    }
    std::unique_ptr<SealedFolder> sealed;
    if (way == Way::InPlaceSealedFolder) {
        sealed = std::make_unique<SealedFolder>(dir.path());
        if (!sealed->sealed())
            QSKIP(qPrintable(sealed->whyNot()));
    }
    noteNames.sort();
    struct stat noteStat {};
    QVERIFY(::stat(QFile::encodeName(target).constData(), &noteStat) == 0);

    // How long a save takes here, from the fork to the return of WriteNoteFile (the median of five),
    // so that the delays cover all of it.
    std::vector<qint64> durations;
    for (int i = 0; i < 5; ++i) {
        const QByteArray next = noteContent(++generation);
        const qint64 ns = timedSaveInChild(target, next);
        QVERIFY2(ns > 0, "a save in a child process failed");
        durations.push_back(ns);
        current = next;
    }
    std::sort(durations.begin(), durations.end());
    const qint64 saveNs = durations[2];
    QCOMPARE(bytesOf(target), current);

    int keptOld = 0, tookNew = 0, finishedFirst = 0, midRewrite = 0, copiesLeft = 0, unfinishedLeft = 0;
    for (int kill = 1; kill <= killCount; ++kill) {
        const QByteArray next = noteContent(++generation);
        // Two kills in three anywhere from the fork to a little after the end of the save, the third
        // around its end, where the new file is renamed or the note rewritten.
        const double at = double(rng() % 10000) / 10000.0;
        const qint64 delayNs = qint64(double(saveNs) * (kill % 3 == 0 ? 0.85 + 0.2 * at : 1.1 * at));
        const ChildSave child = saveInChild(target, next, delayNs);
        const QString where = QStringLiteral("kill %1 of %2 (seed %3) after %4 µs of a %5 µs save, file %6")
                                  .arg(kill).arg(killCount).arg(seed).arg(delayNs / 1000).arg(saveNs / 1000).arg(target);
        if (!child.killed)
            ++finishedFirst;

        // Every name of the note is the same file still.
        for (const QString &noteName : std::as_const(noteNames)) {
            struct stat st {};
            QVERIFY(::stat(QFile::encodeName(dir.filePath(noteName)).constData(), &st) == 0);
            QVERIFY2(way == Way::Rename || st.st_ino == noteStat.st_ino,
                     qPrintable(where + QStringLiteral(": %1 is no longer the note").arg(noteName)));
        }
        // Copies of the old note, named by the next open, hold exactly the old note.
        const QStringList copies = oldNoteCopies(target);
        for (const QString &copy : copies)
            QVERIFY2(bytesOf(copy) == current, qPrintable(where + QStringLiteral(": the copy %1 is not the old note").arg(copy)));
        const QString told = oldNoteCopiesMessage(target, copies);
        for (const QString &copy : copies)
            QVERIFY2(told.contains(copy), qPrintable(told));

        const QByteArray now = bytesOf(target);
        if (now == current) {
            ++keptOld;
        } else if (now == next) {
            ++tookNew;
        } else {
            ++midRewrite;
            QVERIFY2(way != Way::Rename && !copies.isEmpty(),
                     qPrintable(where + QStringLiteral(": the note is neither the old nor the new one (%1 bytes; it leaves "
                                                       "the old one at byte %2 and the new one at byte %3) and no copy "
                                                       "of the old one is named")
                                          .arg(now.size()).arg(firstDifference(now, current)).arg(firstDifference(now, next))));
        }

        // Beside the note and in the state folder: nothing but the copies and unfinished files.
        QStringList unfinished;
        for (const QString &folder : {dir.path(), stateFolder}) {
            for (const QString &stray : entries(folder)) {
                const QString path = QDir(folder).filePath(stray);
                if (folder == dir.path() && noteNames.contains(stray))
                    continue;
                if (isUnfinishedName(stray, name))
                    unfinished << path;
                else
                    QVERIFY2(copies.contains(path), qPrintable(where + QStringLiteral(": the save left \"%1\"").arg(path)));
            }
        }
        // The player puts the old note back from its copy where the kill came mid-rewrite, and removes
        // the copies; the next save removes the unfinished files.
        if (now == next)
            current = next;
        if (!copies.isEmpty()) {
            ++copiesLeft;
            if (now != current) {
                NoteError error;
                QVERIFY2(WriteNoteFile(target, current, &error), qPrintable(where + error.message()));
            }
            for (const QString &copy : copies)
                QVERIFY(QFile::remove(copy));
        }
        if (!unfinished.isEmpty()) {
            ++unfinishedLeft;
            QVERIFY2(WriteNoteFile(target, current), qPrintable(where + QStringLiteral(": the next save failed")));
            QVERIFY2(entries(dir.path()) == noteNames && entries(stateFolder).isEmpty(),
                     qPrintable(where + QStringLiteral(": the next save did not remove %1; now there are %2 and %3")
                                          .arg(unfinished.join(u", "), entries(dir.path()).join(u", "),
                                               entries(stateFolder).join(u", "))));
        }
        QCOMPARE(bytesOf(target), current);
    }
    qInfo("%d kills (seed %u) of a %lld µs save: %d kept the old note, %d gave the new one (%d of them had "
          "finished), %d came mid-rewrite; %d left a named copy of the old note, %d unfinished files that the "
          "next save removed",
          killCount, seed, saveNs / 1000, keptOld, tookNew, finishedFirst, midRewrite, copiesLeft, unfinishedLeft);
}

void TestCrashSafeSave::killBetweenNamingAndRenaming_data()
{
    QTest::addColumn<bool>("failingAttributes");
    QTest::newRow("extended attributes work") << false;
    QTest::newRow("extended attributes fail with ENOTSUP") << true;
}

void TestCrashSafeSave::killBetweenNamingAndRenaming()
{
    QFETCH(bool, failingAttributes);
    attributesFail = failingAttributes;
    const auto restore = qScopeGuard([] { attributesFail = false; });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = QStringLiteral("note.txt");
    const QString target = dir.filePath(name);
    const QByteArray old = noteContent(1);
    const QByteArray next = noteContent(2);
    QVERIFY(WriteNoteFile(target, old));
    const auto leftovers = [&] {
        QStringList names = entries(dir.path());
        names.removeOne(name);
        return names;
    };

    QVERIFY(saveInChild(target, next, -1, true).killed);
    QCOMPARE(bytesOf(target), old);
    const QStringList first = leftovers();
    QCOMPARE(first.size(), 1);
    QVERIFY2(isUnfinishedName(first.first(), name), qPrintable(first.first()));
    QCOMPARE(bytesOf(dir.filePath(first.first())), next);

    // Files that only look alike stay: the player's own, and a copy of the old note, which only the
    // player removes.
    const QStringList others = {"note.txt.backup", ".note.txt.korvane-new-ABCDE", ".note.txt.korvane-new-ABCDEFG",
                                ".note.txt.korvane-new-ABC-12", ".other.txt.korvane-new-ABCDEF",
                                "note.txt.korvane-new-ABCDEF", ".Note.txt.korvane-new-ABCDEF",
                                "note.txt.korvane-old-ABCDEF.txt"};
    for (const QString &other : others) {
        QFile file(dir.filePath(other));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral(".note.txt.korvane-new-Folder")));
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim.txt"));
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    QVERIFY(QFile::link(victim, dir.filePath(QStringLiteral(".note.txt.korvane-new-Linked"))));
    QStringList expected = others;
    expected << name << ".note.txt.korvane-new-Folder" << ".note.txt.korvane-new-Linked";
    expected.sort();

    {
        // The first one held by another process, as a save still writing its file holds it, while a
        // second save dies at the rename.
        const QString held = first.first();
        const OtherProcess saving(dir.filePath(held), OtherProcess::ExclusiveLock);
        QVERIFY(saving.holding());
        QVERIFY(saveInChild(target, next, -1, true).killed);
        QCOMPARE(leftovers().size(), others.size() + 4);

        QVERIFY(WriteNoteFile(target, next));
        QCOMPARE(bytesOf(target), next);
        QStringList withHeld = expected;
        withHeld << held;
        withHeld.sort();
        QCOMPARE(entries(dir.path()).join(u' '), withHeld.join(u' '));
    }
    // Once nobody holds it, the next save removes it too.
    QVERIFY(WriteNoteFile(target, old));
    QCOMPARE(entries(dir.path()).join(u' '), expected.join(u' '));
    QCOMPARE(bytesOf(target), old);
    for (const QString &other : others)
        QCOMPARE(bytesOf(dir.filePath(other)), QByteArray("keep"));
    QCOMPARE(bytesOf(victim), QByteArray("keep"));

    // Through a symbolic link the save writes beside the file that the link names, and cleans up there.
    const QString link = elsewhere.filePath(QStringLiteral("link.txt"));
    QVERIFY(QFile::link(target, link));
    QVERIFY(saveInChild(link, next, -1, true).killed);
    QCOMPARE(entries(elsewhere.path()), QStringList({"link.txt", "victim.txt"}));
    QCOMPARE(entries(dir.path()).size(), expected.size() + 1);
    QVERIFY(WriteNoteFile(link, next));
    QCOMPARE(entries(dir.path()).join(u' '), expected.join(u' '));
    QCOMPARE(bytesOf(target), next);
}

void TestCrashSafeSave::failingSystemCalls_data()
{
    QTest::addColumn<bool>("failingAttributes");
    QTest::addColumn<int>("ftruncateFailures");
    QTest::addColumn<bool>("longer");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<NoteError::Kept>("kept");

    QTest::newRow("attributes cannot be copied: the note is rewritten in place")
        << true << 0 << false << true << NoteError::Kept::Nothing;
    QTest::newRow("the length cannot be set: the old note is written back")
        << false << 1 << false << false << NoteError::Kept::OldContent;
    QTest::newRow("a longer note's length cannot be set: the old note and its room come back")
        << false << 1 << true << false << NoteError::Kept::OldContent;
    QTest::newRow("the old note cannot be written back either: its copy stays and is named")
        << false << 2 << false << false << NoteError::Kept::OldCopy;
}

// Failures in the middle of a rewrite in place. The first row's note has an attribute that cannot be
// read, so a new file could not take it; the others are hard-linked.
void TestCrashSafeSave::failingSystemCalls()
{
    QFETCH(bool, failingAttributes);
    QFETCH(int, ftruncateFailures);
    QFETCH(bool, longer);
    QFETCH(bool, saved);
    QFETCH(NoteError::Kept, kept);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("note.txt"));
    const QByteArray targetName = QFile::encodeName(target);
    const QByteArray old = noteContent(1);
    // Shorter, so that its length must be set; or longer, so that room for it is taken first.
    const QByteArray next = longer ? noteContent(2) : noteContent(2).left(old.size() / 2);
    QVERIFY(WriteNoteFile(target, old));
    if (failingAttributes) {
        if (::setxattr(targetName.constData(), "user.korvane.test", "kept", 4, 0) != 0)
            QSKIP("this file system keeps no user.* attributes");
    } else {
        QVERIFY(::link(targetName.constData(), QFile::encodeName(dir.filePath("other.txt")).constData()) == 0);
    }
    const QStringList namesBefore = entries(dir.path());
    struct stat before {}, after {};
    QVERIFY(::stat(targetName.constData(), &before) == 0);

    attributesFail = failingAttributes;
    ::ftruncateFailures = ftruncateFailures;
    NoteError error;
    const bool done = WriteNoteFile(target, next, &error);
    attributesFail = false;
    ::ftruncateFailures = 0;

    QCOMPARE(done, saved);
    QCOMPARE(error.kept(), kept);
    QVERIFY(::stat(targetName.constData(), &after) == 0);
    QCOMPARE(after.st_ino, before.st_ino);
    // No room beyond the note's end stays taken (blocks are 512 bytes; some slack for the file system).
    QVERIFY2(qint64(after.st_blocks) * 512 <= after.st_size + 65536,
             qPrintable(QStringLiteral("%1 bytes held by a note of %2").arg(qint64(after.st_blocks) * 512).arg(after.st_size)));
    const QStringList copies = oldNoteCopies(target);
    switch (kept) {
    case NoteError::Kept::Nothing: {
        QCOMPARE(bytesOf(target), next);
        char value[8] = {};
        QCOMPARE(::getxattr(targetName.constData(), "user.korvane.test", value, sizeof value), ssize_t(4));
        QCOMPARE(QByteArray(value), QByteArray("kept"));
        break;
    }
    case NoteError::Kept::OldContent:
        QCOMPARE(bytesOf(target), old);
        QVERIFY2(error.message().endsWith(QStringLiteral("文件原来的内容没有改变。")), qPrintable(error.message()));
        break;
    case NoteError::Kept::OldCopy:
        QCOMPARE(copies, QStringList{error.keptCopy()});
        QCOMPARE(bytesOf(error.keptCopy()), old);
        QVERIFY2(error.message().contains(QStringLiteral("原来的内容保存在“%1”").arg(error.keptCopy())),
                 qPrintable(error.message()));
        QVERIFY(QFile::remove(error.keptCopy()));
        break;
    case NoteError::Kept::Unplaced:
        QFAIL("a rewrite in place never leaves a new note unplaced");
    }
    if (kept != NoteError::Kept::OldCopy)
        QVERIFY(copies.isEmpty());
    QCOMPARE(entries(dir.path()), namesBefore);
}

// A save killed while it rewrote a hard-linked note in place leaves the note torn and a copy of its old
// content; the copy is told whichever name or folder link reaches the note, and never for another
// note, however alike their names (two long names share the first 200 bytes).
void TestCrashSafeSave::killedRewriteIsToldByAnyName()
{
    QTemporaryDir dir, elsewhere;
    const QString stem(70, QChar(0x8BB0)); // 70 × 记: 210 bytes
    const QString note = dir.filePath(stem + QStringLiteral("甲.txt"));
    const QString alike = dir.filePath(stem + QStringLiteral("乙.txt"));
    const QString otherName = dir.filePath(QStringLiteral("other name.txt"));
    const QString throughFolderLink = elsewhere.filePath(QStringLiteral("folder/other name.txt"));
    const QByteArray old = noteContent(1);
    const QByteArray next = noteContent(2).left(old.size() / 2);
    QVERIFY(WriteNoteFile(note, old));
    QVERIFY(WriteNoteFile(alike, "a note never saved since"));
    QVERIFY(::link(QFile::encodeName(note).constData(), QFile::encodeName(otherName).constData()) == 0);
    QVERIFY(QFile::link(dir.path(), elsewhere.filePath(QStringLiteral("folder"))));

    const pid_t pid = ::fork();
    if (pid == 0) {
        dieAtTruncate = true;
        ::_exit(WriteNoteFile(note, next) ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY2(WIFSIGNALED(status), "the save did not reach the note's length");
    QCOMPARE(bytesOf(otherName).left(next.size()), next); // torn: new text and the old tail

    const QStringList copies = oldNoteCopies(note);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(bytesOf(copies.first()), old);
    QCOMPARE(oldNoteCopies(otherName), copies);
    QCOMPARE(oldNoteCopies(throughFolderLink), copies);
    QCOMPARE(oldNoteCopies(alike), QStringList());

    // Saved again by another name, the note is whole; the copy stays for the player to remove, and is
    // still told, the note keeping what it is.
    NoteError error;
    QVERIFY2(WriteNoteFile(throughFolderLink, next, &error), qPrintable(error.message()));
    QCOMPARE(bytesOf(note), next);
    QCOMPARE(oldNoteCopies(note), copies);
    QVERIFY(QFile::remove(copies.first()));
}

void TestCrashSafeSave::changedWhileSaving_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("replaced by rename: written to before the rename") << false;
    QTest::newRow("rewritten in place: written to while its copy is made") << true;
}

// Another program, heeding no lock, appends to the note in the middle of a save: the save stops, says
// so, and what that program wrote stays.
void TestCrashSafeSave::changedWhileSaving()
{
    QFETCH(bool, inPlace);
    QTemporaryDir dir;
    const QString note = dir.filePath(QStringLiteral("note.txt"));
    QVERIFY(WriteNoteFile(note, "old note\r\n"));
    if (inPlace)
        QVERIFY(::link(QFile::encodeName(note).constData(), QFile::encodeName(dir.filePath("other.txt")).constData()) == 0);
    const QStringList namesBefore = entries(dir.path());
    const auto append = [&] {
        QFile file(note);
        if (file.open(QIODevice::Append))
            file.write("appended by another program");
    };
    (inPlace ? atNextCopy : atNextFsync) = append;
    NoteError error;
    const bool saved = WriteNoteFile(note, "new note", &error);
    atNextCopy = atNextFsync = nullptr;

    QVERIFY(!saved);
    QCOMPARE(error.reason(), NoteError::Reason::Changed);
    QCOMPARE(error.message(), QStringLiteral("无法保存文件“%1”：保存期间文件被其他程序修改了。文件原来的内容没有改变。").arg(note));
    QCOMPARE(bytesOf(note), QByteArray("old note\r\nappended by another program"));
    QCOMPARE(entries(dir.path()), namesBefore);
    QVERIFY(oldNoteCopies(note).isEmpty());
}

QTEST_GUILESS_MAIN(TestCrashSafeSave)
#include "tst_crash_safe_save.moc"

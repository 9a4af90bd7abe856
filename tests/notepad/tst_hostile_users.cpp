// Root saving notes where other local users plant links, files and folders, with the kernel's
// protections on as Debian sets them (fs.protected_symlinks=1, fs.protected_regular=2; the old values
// come back after). Two users are made for the test and removed after it. Needs root.
#include "file_bytes.h"
#include "notepad/note_file.h"
#include "notepad/note_save.h"
#include "run_tool.h"
#include "sealed_folder_unix.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace notepad;

namespace {

// Set in a child whose save is to die when it gives its first file a name: in a rewrite in place,
// the copy of the old note, complete and with its access given.
bool dieAtRename = false;

}

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags)
{
    if (dieAtRename)
        ::kill(::getpid(), SIGKILL);
    return int(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

namespace {

QByteArray name(const QString &path)
{
    return QFile::encodeName(path);
}

// With these permission bits, whatever the umask.
void writeWithMode(const QString &path, const QByteArray &bytes, mode_t mode = 0644)
{
    writeBytes(path, bytes);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(::chmod(name(path).constData(), mode) == 0);
}

// A local user made for the test, with a group of its own, removed with it.
class LocalUser {
public:
    explicit LocalUser(const char *role)
        : m_name(QStringLiteral("korvane-%1-%2").arg(QLatin1String(role)).arg(::getpid()))
    {
        m_why = runTool(QStringLiteral("useradd"), {QStringLiteral("-M"), QStringLiteral("-U"), QStringLiteral("-s"),
                                                 QStringLiteral("/usr/sbin/nologin"), m_name});
        if (const passwd *pw = m_why.isEmpty() ? ::getpwnam(name(m_name).constData()) : nullptr) {
            m_uid = pw->pw_uid;
            m_gid = pw->pw_gid;
        }
    }
    ~LocalUser()
    {
        if (m_uid != uid_t(-1))
            runTool(QStringLiteral("userdel"), {m_name});
    }

    bool made() const { return m_uid != uid_t(-1); }
    QString whyNot() const { return m_why; }
    QString userName() const { return m_name; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }

    // Runs the step as this user in a child process; whether it returned true.
    template<typename Step>
    bool does(Step step) const
    {
        const pid_t child = ::fork();
        if (child == 0) {
            const bool became = ::setgroups(0, nullptr) == 0 && ::setgid(m_gid) == 0 && ::setuid(m_uid) == 0;
            ::_exit(became && step() ? 0 : 1);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    bool canRead(const QString &path) const
    {
        return does([&] { return ::open(name(path).constData(), O_RDONLY | O_NONBLOCK) >= 0; });
    }

private:
    QString m_name;
    QString m_why;
    uid_t m_uid = uid_t(-1);
    gid_t m_gid = gid_t(-1);
};

// A kernel setting, set for the test and put back after.
class KernelSetting {
public:
    KernelSetting(const char *path, const QByteArray &value) : m_path(QString::fromLatin1(path))
    {
        m_old = bytesOf(m_path).trimmed();
        m_set = write(value);
    }
    ~KernelSetting()
    {
        if (m_set)
            write(m_old);
    }
    bool set() const { return m_set; }

private:
    bool write(const QByteArray &value)
    {
        QFile file(m_path);
        return file.open(QIODevice::WriteOnly) && file.write(value + '\n') == value.size() + 1 && file.flush();
    }
    QString m_path;
    QByteArray m_old;
    bool m_set = false;
};

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}

class TestHostileUsers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void plantedInASharedFolder_data();
    void plantedInASharedFolder();
    void copiesNeverMoreReadableThanTheNote_data();
    void copiesNeverMoreReadableThanTheNote();
    void unsafeStateFolder_data();
    void unsafeStateFolder();
    void cleanupTestCase();

private:
    std::unique_ptr<LocalUser> m_other;  // the user who plants
    std::unique_ptr<LocalUser> m_third;  // a user in the note's group, where there is one
    std::unique_ptr<KernelSetting> m_symlinks;
    std::unique_ptr<KernelSetting> m_regular;
    QTemporaryDir m_dir;
};

void TestHostileUsers::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("making users and setting the kernel's protections needs root");
    m_other = std::make_unique<LocalUser>("a");
    m_third = std::make_unique<LocalUser>("b");
    if (!m_other->made() || !m_third->made())
        QSKIP(qPrintable(QStringLiteral("cannot make local users: ") + m_other->whyNot() + m_third->whyNot()));
    m_symlinks = std::make_unique<KernelSetting>("/proc/sys/fs/protected_symlinks", "1");
    m_regular = std::make_unique<KernelSetting>("/proc/sys/fs/protected_regular", "2");
    if (!m_symlinks->set() || !m_regular->set())
        QSKIP("cannot set fs.protected_symlinks and fs.protected_regular here");
    // The other users reach the test's folders; what they may do there is up to each case.
    QVERIFY(::chmod(name(m_dir.path()).constData(), 0755) == 0);
}

void TestHostileUsers::cleanupTestCase()
{
    m_regular.reset();
    m_symlinks.reset();
    m_third.reset();
    m_other.reset();
}

void TestHostileUsers::plantedInASharedFolder_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<NoteError::Reason>("reason");
    QTest::newRow("a link to root's file") << "link to file" << NoteError::Reason::NoPermission;
    QTest::newRow("a dangling link") << "dangling link" << NoteError::Reason::NoPermission;
    QTest::newRow("a file of the other user's, open to all") << "file" << NoteError::Reason::Planted;
}

// In a sticky folder that everyone writes (as /tmp), the other user plants what root then saves to:
// the save is refused as the kernel refuses an editor's open, and nothing planted or aimed at changes.
void TestHostileUsers::plantedInASharedFolder()
{
    QFETCH(QString, planted);
    QFETCH(NoteError::Reason, reason);
    QTemporaryDir sharedDir(m_dir.filePath(QStringLiteral("shared-XXXXXX")));
    const QString shared = sharedDir.path();
    const QString private_ = m_dir.filePath(QStringLiteral("private"));
    QVERIFY(QDir().mkpath(private_));
    QVERIFY(::chmod(name(shared).constData(), 01777) == 0);
    const QString victim = private_ + QStringLiteral("/x.conf");
    const QString aimedAt = private_ + QStringLiteral("/made-by-root.conf");
    writeWithMode(victim, "root's own file");
    const QString note = shared + QStringLiteral("/n.txt");
    QVERIFY(m_other->does([&] {
        if (planted == "file") {
            const int fd = ::open(name(note).constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            return fd >= 0 && ::fchmod(fd, 0666) == 0 && ::write(fd, "planted", 7) == 7;
        }
        return ::symlink(name(planted == "dangling link" ? aimedAt : victim).constData(), name(note).constData()) == 0;
    }));
    struct stat before {};
    QVERIFY(::lstat(name(note).constData(), &before) == 0);

    NoteError opened, saved;
    const int number = OpenNoteFile(note, &opened);
    CloseNoteFile(number);
    QVERIFY2(!WriteNoteFile(note, "root's secret", &saved), "the save went through");
    QCOMPARE(saved.reason(), reason);
    QVERIFY2(saved.message().startsWith(QStringLiteral("无法保存文件“%1”").arg(note)), qPrintable(saved.message()));
    if (planted != "file") // opening follows the link as the save does, and is refused alike
        QCOMPARE(opened.reason(), saved.reason());

    struct stat after {};
    QVERIFY(::lstat(name(note).constData(), &after) == 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_uid, m_other->uid());
    QCOMPARE(bytesOf(victim), QByteArray("root's own file"));
    QVERIFY(!QFile::exists(aimedAt));
    if (planted == "file") {
        QCOMPARE(bytesOf(note), QByteArray("planted"));
        QCOMPARE(after.st_mode & 07777, mode_t(0666));
    }
    QCOMPARE(entries(shared), QStringList{QStringLiteral("n.txt")});
}

void TestHostileUsers::copiesNeverMoreReadableThanTheNote_data()
{
    QTest::addColumn<QString>("acl");        // the note's access ACL, for setfacl
    QTest::addColumn<QString>("defaultAcl"); // its folder's default ACL
    QTest::addColumn<mode_t>("mode");
    QTest::newRow("the folder's default ACL gives the other user rw") << "" << "u:%1:rw" << mode_t(0640);
    QTest::newRow("the note's ACL lets the other user read, not its group")
            << "u:%1:r,g::-,m::r" << "" << mode_t(0640);
    QTest::newRow("both") << "u:%1:r,g::-,m::r" << "u:%1:rw,g::rw,o::r" << mode_t(0640);
}

// A save of a hard-linked note rewrites it in place behind a copy of its old content; the save dies
// the moment the copy, complete, is to get its name. Whoever can read the copy could read the note.
void TestHostileUsers::copiesNeverMoreReadableThanTheNote()
{
    QFETCH(QString, acl);
    QFETCH(QString, defaultAcl);
    QFETCH(mode_t, mode);
    QTemporaryDir folder(m_dir.filePath(QStringLiteral("acl-XXXXXX")));
    QVERIFY(::chmod(name(folder.path()).constData(), 0755) == 0);
    const QString note = folder.filePath(QStringLiteral("n.txt"));
    writeWithMode(note, "root's old words");
    QVERIFY(::chown(name(note).constData(), 0, m_third->gid()) == 0);
    QVERIFY(::chmod(name(note).constData(), mode) == 0);
    QVERIFY(::link(name(note).constData(), name(folder.filePath("n2.txt")).constData()) == 0);
    if (!acl.isEmpty()) {
        if (const QString e = runTool("setfacl", {"-m", acl.arg(m_other->userName()), note}); !e.isEmpty())
            QSKIP(qPrintable(e));
    }
    if (!defaultAcl.isEmpty()) {
        if (const QString e = runTool("setfacl", {"-d", "-m", defaultAcl.arg(m_other->userName()), folder.path()});
            !e.isEmpty())
            QSKIP(qPrintable(e));
    }

    const pid_t child = ::fork();
    if (child == 0) {
        dieAtRename = true;
        WriteNoteFile(note, "root's new words");
        ::_exit(0);
    }
    int status = 0;
    QVERIFY(::waitpid(child, &status, 0) == child);
    QVERIFY2(WIFSIGNALED(status), "the save did not reach the copy's naming");
    QCOMPARE(bytesOf(note), QByteArray("root's old words"));
    QStringList copies = entries(folder.path()).filter(QStringLiteral(".korvane-new-"));
    QCOMPARE(copies.size(), 1);
    const QString copy = folder.filePath(copies.first());
    QCOMPARE(bytesOf(copy), QByteArray("root's old words"));
    for (const LocalUser *user : {m_other.get(), m_third.get()}) {
        const bool readsNote = user->canRead(note);
        QVERIFY2(!user->canRead(copy) || readsNote,
                 qPrintable(QStringLiteral("%1 reads the copy but not the note").arg(user->userName())));
    }
    // What may read the note may read the copy: its reader keeps it, as the owner does.
    QCOMPARE(m_other->canRead(copy), m_other->canRead(note));
}

void TestHostileUsers::unsafeStateFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("owned by the other user") << "theirs";
    QTest::newRow("open to others") << "open";
    QTest::newRow("a link to the other user's folder") << "link";
}

// A note whose folder takes no new file keeps its copy in the state folder; one that is not root's own,
// closed to others, gets none, and the save says why and changes nothing.
void TestHostileUsers::unsafeStateFolder()
{
    QFETCH(QString, kind);
    QTemporaryDir state(m_dir.filePath(QStringLiteral("state-XXXXXX")));
    QTemporaryDir theirs(m_dir.filePath(QStringLiteral("theirs-XXXXXX")));
    QVERIFY(::chmod(name(state.path()).constData(), 0755) == 0);
    QVERIFY(::chown(name(theirs.path()).constData(), m_other->uid(), m_other->gid()) == 0);
    const QString korvane = state.filePath(QStringLiteral("korvane"));
    if (kind == "link") {
        QVERIFY(QFile::link(theirs.path(), korvane));
    } else {
        QVERIFY(QDir().mkdir(korvane));
        QVERIFY(::chmod(name(korvane).constData(), kind == "open" ? 0777 : 0700) == 0);
        if (kind == "theirs")
            QVERIFY(::chown(name(korvane).constData(), m_other->uid(), m_other->gid()) == 0);
    }
    qputenv("XDG_STATE_HOME", name(state.path()));
    const auto restore = qScopeGuard([] { qunsetenv("XDG_STATE_HOME"); });

    QTemporaryDir folder(m_dir.filePath(QStringLiteral("sealed-XXXXXX")));
    const QString note = folder.filePath(QStringLiteral("n.txt"));
    writeWithMode(note, "root's old words", 0600);
    QVERIFY(::link(name(note).constData(), name(folder.filePath("n2.txt")).constData()) == 0);
    SealedFolder sealed(folder.path());
    if (!sealed.sealed())
        QSKIP(qPrintable(sealed.whyNot()));

    NoteError error;
    QVERIFY(!WriteNoteFile(note, "root's new words", &error));
    QCOMPARE(error.reason(), NoteError::Reason::StateFolderUnsafe);
    QCOMPARE(error.kept(), NoteError::Kept::OldContent);
    QVERIFY2(error.message().contains(korvane), qPrintable(error.message()));
    QCOMPARE(bytesOf(note), QByteArray("root's old words"));
    QCOMPARE(entries(korvane), QStringList());
    QCOMPARE(entries(theirs.path()), QStringList());
}

QTEST_GUILESS_MAIN(TestHostileUsers)

#include "tst_hostile_users.moc"

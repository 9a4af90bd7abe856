// A save that said it was done survives the power going the instant after. The notes live on a small
// ext4 image on a loop device; right after the save returns, the file system is shut down without
// flushing its journal (nothing more reaches the disk, as when the power goes), unmounted and mounted
// again, which replays the journal, and the note is read. Needs root and loop devices; skipped with
// the reason where they are missing.
#include "file_bytes.h"
#include "notepad/note_file.h"
#include "notepad/note_save.h"
#include "run_tool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/types.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace notepad;

namespace {

// ext4's own shutdown request (linux/fs/ext4/ext4.h, not among the exported headers).
constexpr unsigned long Ext4ShutDown = _IOR('X', 125, __u32);
constexpr __u32 WithoutLogFlush = 0x2;

void writeDurably(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    QVERIFY(::fsync(file.handle()) == 0);
}

// An ext4 image mounted through a loop device in a fresh folder; unmounted and removed at the end.
class Ext4Disk {
public:
    Ext4Disk()
    {
        if (::geteuid() != 0) {
            m_why = QStringLiteral("mounting an image needs root");
            return;
        }
        if (!QFile::exists(QStringLiteral("/dev/loop-control")) && !QFile::exists(QStringLiteral("/dev/loop0"))) {
            m_why = QStringLiteral("this machine has no loop devices");
            return;
        }
        m_image = m_dir.filePath(QStringLiteral("disk.img"));
        m_mountPoint = m_dir.filePath(QStringLiteral("disk"));
        QFile image(m_image);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(32) << 20) || !QDir().mkdir(m_mountPoint)) {
            m_why = QStringLiteral("no room for the image");
            return;
        }
        image.close();
        m_why = runTool(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), m_image});
        if (m_why.isEmpty())
            mount();
    }
    ~Ext4Disk()
    {
        if (m_mounted)
            runTool(QStringLiteral("umount"), {m_mountPoint});
    }

    bool ready() const { return m_mounted; }
    QString whyNot() const { return m_why; }
    QString path(const QString &name) const { return m_mountPoint + u'/' + name; }

    // Everything so far on the disk, as the setup of a test.
    bool syncAll()
    {
        const int fd = ::open(QFile::encodeName(m_mountPoint).constData(), O_RDONLY | O_DIRECTORY);
        const bool done = fd >= 0 && ::syncfs(fd) == 0;
        ::close(fd);
        return done;
    }

    // The power goes: the disk keeps what it has now, the journal is replayed at the next mount.
    QString cutPowerAndMountAgain()
    {
        const int fd = ::open(QFile::encodeName(m_mountPoint).constData(), O_RDONLY | O_DIRECTORY);
        __u32 flags = WithoutLogFlush;
        const bool shut = fd >= 0 && ::ioctl(fd, Ext4ShutDown, &flags) == 0;
        ::close(fd);
        if (!shut)
            return QStringLiteral("the file system would not shut down");
        if (QString e = runTool(QStringLiteral("umount"), {m_mountPoint}); !e.isEmpty())
            return e;
        m_mounted = false;
        mount();
        return m_why;
    }

private:
    void mount()
    {
        m_why = runTool(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), m_image, m_mountPoint});
        m_mounted = m_why.isEmpty();
    }

    QTemporaryDir m_dir;
    QString m_image;
    QString m_mountPoint;
    QString m_why;
    bool m_mounted = false;
};

}

class TestPowerCut : public QObject {
    Q_OBJECT
private slots:
    void savedNoteSurvives_data();
    void savedNoteSurvives();
};

void TestPowerCut::savedNoteSurvives_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("hardLinked");
    QTest::newRow("existing note, replaced by rename") << true << false;
    QTest::newRow("brand-new note") << false << false;
    QTest::newRow("hard-linked note, rewritten in place") << true << true;
}

void TestPowerCut::savedNoteSurvives()
{
    QFETCH(bool, existing);
    QFETCH(bool, hardLinked);
    Ext4Disk disk;
    if (!disk.ready())
        QSKIP(qPrintable(disk.whyNot()));
    const QString note = disk.path(QStringLiteral("笔记.txt"));
    QStringList names = {QStringLiteral("lost+found")};
    if (existing) {
        writeDurably(note, QByteArray("old note\r\n").repeated(5000));
        names << QStringLiteral("笔记.txt");
    }
    if (hardLinked) {
        QVERIFY(::link(QFile::encodeName(note).constData(), QFile::encodeName(disk.path("link.txt")).constData()) == 0);
        names << QStringLiteral("link.txt");
    }
    QVERIFY(disk.syncAll());
    // Several saves in a row, each cut off at once, the last one on top of the others.
    for (int round = 1; round <= 3; ++round) {
        const QByteArray next = QByteArray("new note, round ") + QByteArray::number(round) + "\r\n";
        NoteError error;
        QVERIFY2(WriteNoteFile(note, next.repeated(round * 3000), &error), qPrintable(error.message()));
        const QString cut = disk.cutPowerAndMountAgain();
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
        QCOMPARE(bytesOf(note), next.repeated(round * 3000));
        if (hardLinked)
            QCOMPARE(bytesOf(disk.path("link.txt")), next.repeated(round * 3000));
        QStringList found = QDir(disk.path({})).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                          | QDir::NoDotAndDotDot, QDir::Name);
        QStringList expected = names;
        if (!existing)
            expected << QStringLiteral("笔记.txt");
        expected.sort();
        QCOMPARE(found, expected); // no copy of the old note comes back, nothing half written
        QVERIFY(oldNoteCopies(note).isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestPowerCut)

#include "tst_power_cut.moc"

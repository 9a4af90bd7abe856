#pragma once
// Runs a system tool (mount, mkfs.ext4, useradd, setfacl, ...) for a test's setup; gives nothing when it
// succeeded, else what it said, for the report or the reason of a skip.
#include <QProcess>
#include <QString>
#include <QStringList>

inline QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return program + QStringLiteral(" did not finish");
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
            ? QString()
            : program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll()).trimmed();
}

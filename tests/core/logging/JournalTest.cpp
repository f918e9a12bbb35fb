// SPDX-License-Identifier: MIT
// The records as the journal stores them: a real systemd-journald of the test's own, in a
// private mount namespace, receives a warning from the program's logger.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(Journal, AWarningIsStoredAsAWarningWithTheCallersLocation)
{
    const QString text =
        QStringLiteral("journal probe ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QProcess run;
    // As root a mount namespace will do; anyone else needs a user namespace to mount in.
    QStringList arguments = ::geteuid() == 0 ? QStringList{"-m"} : QStringList{"-U", "-r", "-m"};
    arguments << "--propagation"
              << "private" << qEnvironmentVariable("TARNWICK_TEST_PRIVATE_JOURNAL")
              << qEnvironmentVariable("TARNWICK_TEST_JOURNAL_PROBE") << text;
    run.start(QStringLiteral("unshare"), arguments);
    ASSERT_TRUE(run.waitForFinished(60000)) << "the private journal did not finish";
    const QString errors = QString::fromLocal8Bit(run.readAllStandardError());
    if (run.exitStatus() == QProcess::NormalExit && run.exitCode() == 77)
        GTEST_SKIP() << errors.toStdString();
    if (run.exitCode() == 1 && errors.contains(QStringLiteral("unshare")))
        GTEST_SKIP() << "no private namespaces here: " << errors.toStdString();
    ASSERT_EQ(run.exitCode(), 0) << errors.toStdString();

    // The probe prints its line number first; the journal's records follow, one per line.
    const QList<QByteArray> lines = run.readAllStandardOutput().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    const QByteArray line = lines.first().trimmed();
    QJsonObject record;
    for (const QByteArray& json : lines.mid(1)) {
        const QJsonObject candidate = QJsonDocument::fromJson(json).object();
        if (candidate.value(QStringLiteral("MESSAGE")).toString().endsWith(text))
            record = candidate;
    }
    ASSERT_FALSE(record.isEmpty()) << "`journalctl -p warning` shows no record of the probe";
    EXPECT_EQ(record.value("PRIORITY").toString(), "4");
    EXPECT_EQ(
        record.value("MESSAGE").toString(),
        QStringLiteral("[WARNING] journal_probe_main.cpp:%1 main - %2").arg(QString::fromLatin1(line), text));
    EXPECT_TRUE(record.value("CODE_FILE").toString().endsWith("/tests/support/journal_probe_main.cpp"))
        << record.value("CODE_FILE").toString().toStdString();
    EXPECT_EQ(record.value("CODE_LINE").toString(), QString::fromLatin1(line));
    EXPECT_EQ(record.value("CODE_FUNC").toString(), "main");
    EXPECT_EQ(record.value("SUBSYSTEM").toString(), "dev.tarnwick.TarnwickPlus");
    EXPECT_EQ(record.value("CATEGORY").toString(), "general");
    EXPECT_EQ(record.value("SYSLOG_IDENTIFIER").toString(), "tarnwick");
}

} // namespace

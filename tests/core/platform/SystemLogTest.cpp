// SPDX-License-Identifier: MIT
#include "platform/SystemLog.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(SystemLog, WithoutAJournalEveryRecordIsOneWholeLineOnStandardError)
{
    // When the journal is reachable, records go there instead of to stderr, so this check has
    // nothing to look at.
    if (systemlog::journalReachable())
        GTEST_SKIP() << "records go to the journal here";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("stderr");
    // O_APPEND makes every write go to the current end of the file, so writes from different
    // threads cannot overwrite each other.
    const int capture =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(capture, 0);
    // The duplicate keeps the real stderr so it can be put back after capture, and test output
    // after this point goes where it should.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(capture, STDERR_FILENO);

    // Long records from several threads: interleaved writes would break lines apart.
    constexpr int threads = 8;
    constexpr int records = 100;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            // Each thread writes the letter at offset t (a through h) 2000 times, so a line broken
            // or mixed with another thread's record matches none of the expected lines.
            const QString text = QStringLiteral("[INFO] writer%1 ").arg(t) + QString(2000, QChar(u'a' + t));
            for (int i = 0; i < records; ++i)
                systemlog::write(6, text, "org.tarnwick.plus", "general");
        });
    }
    for (std::thread& writer : writers)
        writer.join();

    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(capture);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // 8 threads × 100 records gives 800 lines, plus the empty piece that split leaves after the
    // final newline.
    ASSERT_EQ(lines.size(), threads * records + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    QSet<QByteArray> expected;
    for (int t = 0; t < threads; ++t)
        expected.insert(
            (QStringLiteral("[INFO] writer%1 ").arg(t) + QString(2000, QChar(u'a' + t))).toUtf8());
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        ASSERT_TRUE(expected.contains(lines[i])) << "line " << i << " is broken";
}

TEST(SystemLog, JournalFieldsCarryThePriorityAndTheCallersLocation)
{
    const systemlog::SourceLocation here{"/src/statusbar/StatusBarController.cpp", 88, "setupStatusItem"};
    // Fields come in a fixed order: message, priority, the three CODE_ fields, subsystem,
    // category. SYSLOG_IDENTIFIER is "tarnwick" whatever subsystem is passed in.
    EXPECT_EQ(systemlog::journalFields(4, "[WARNING] x", "dev.tarnwick.TarnwickPlus", "general", here),
              QList<QByteArray>({"MESSAGE=[WARNING] x", "PRIORITY=4",
                                 "CODE_FILE=/src/statusbar/StatusBarController.cpp", "CODE_LINE=88",
                                 "CODE_FUNC=setupStatusItem", "SUBSYSTEM=dev.tarnwick.TarnwickPlus",
                                 "CATEGORY=general", "SYSLOG_IDENTIFIER=tarnwick"}));

    // Without a known location there are no CODE_ fields; a message keeps its line breaks
    // and any other characters, as one field.
    EXPECT_EQ(systemlog::journalFields(3, QString::fromUtf8("two\nlines – ü %s"), "s", "c", {}),
              QList<QByteArray>({QString::fromUtf8("MESSAGE=two\nlines – ü %s").toUtf8(), "PRIORITY=3",
                                 "SUBSYSTEM=s", "CATEGORY=c", "SYSLOG_IDENTIFIER=tarnwick"}));
}

} // namespace

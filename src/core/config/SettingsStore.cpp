// SPDX-License-Identifier: MIT
#include "config/SettingsStore.h"

#include "config/StoredValues.h"

#include "config/SettingsFile.h"
#include "platform/TextRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QtGlobal>

#include <cmath>
#include <limits>

using namespace storedvalues;

namespace {

// again when it is destroyed with writes pending. Such a sync would pass by flush()'s checks
// and could wait ~30 s, or for ever, in QSettings' own lock; here only flush() syncs.
class ExplicitlySyncedSettings final : public QSettings
{
public:
    using QSettings::QSettings;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            return true;
        return QSettings::event(event);
    }
};

// QSettings posts itself events; keep it on the thread that runs the event loop even when
// the store was created on a worker.
void adoptMainThread(QSettings& settings)
{
    if (QCoreApplication* app = QCoreApplication::instance(); app && settings.thread() != app->thread())
        settings.moveToThread(app->thread());
}

// Where QSettings keeps the user's native-format settings of organisation and application
// "tarnwick" on this platform.
QString userSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tarnwick/tarnwick.conf");
}

} // namespace

// QSettings in INI form stores everything as text. It has two quirks that shape the reads
// below: an empty list is written as @Invalid() and reads back as an invalid value, and a
// one-element list is written bare and reads back as a plain text. Both are only visible
// after a restart; within one run QSettings hands back the cached typed value.
//
// QSettings is opened only once the file is known to be a regular file that can be read
// (opening a named pipe waits for a writer), and writes reach it only inside flush(), after
// the checks there; until then they wait in `unwritten`.
struct QSettingsStore::Private
{
    Private(QString filePath, QSettings::Format fileFormat)
        : path(std::move(filePath))
        , format(fileFormat)
    {}

    // Opens the file through QSettings; returns why it cannot be read.
    std::optional<QString> open()
    {
        if (std::optional<QString> problem = settingsfile::notARegularFile(path))
            return problem;
        if (QFileInfo::exists(path)) {
            QFile probe(path);
            if (!probe.open(QIODevice::ReadOnly))
                return QStringLiteral("it cannot be opened (%1)").arg(probe.errorString());
        }
        settings = std::make_unique<ExplicitlySyncedSettings>(path, format);
        adoptMainThread(*settings);
        return std::nullopt;
    }

    // Opens the file at start-up and notes what kept it from being read in full.
    void load()
    {
        if (const std::optional<QString> problem = open()) {
            readProblem =
                QStringLiteral("Could not read the settings file %1: %2. The defaults are used, and "
                               "the file is not saved over while this lasts.")
                    .arg(path, *problem);
        } else if (settings->status() == QSettings::FormatError) {
            readProblem =
                QStringLiteral("Parts of the settings file %1 are not settings lines; they were skipped.")
                    .arg(path);
        } else if (const std::optional<QString> unkept = unkeptContent()) {
            // Read in full, yet a save would drop what the person wrote there.
            readProblem = QStringLiteral("The settings file %1 holds what a save would not write back: %2.")
                              .arg(path, *unkept);
        }
    }

    // What a save would drop of the file as it stands (comments, repeated keys, ...).
    std::optional<QString> unkeptContent() const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return settingsfile::unkeptContent(file.readAll());
    }

    QVariant value(const QString& key) const
    {
        if (const auto found = unwritten.constFind(key); found != unwritten.cend())
            return *found;
        return settings ? settings->value(key) : QVariant();
    }

    bool contains(const QString& key) const
    {
        return unwritten.contains(key) || (settings && settings->contains(key));
    }

    void set(const QString& key, const QVariant& value) { unwritten.insert(key, value); }

    QString path;
    QSettings::Format format;
    std::unique_ptr<QSettings> settings; // null while the file cannot be read
    std::optional<QString> readProblem;
    QHash<QString, QVariant> unwritten; // writes not yet in the file
};

QSettingsStore::QSettingsStore()
    : d(std::make_unique<Private>(userSettingsPath(), QSettings::NativeFormat))
{
    d->load();
}

QSettingsStore::QSettingsStore(const QString& iniPath)
    : d(std::make_unique<Private>(iniPath, QSettings::IniFormat))
{
    d->load();
}

QSettingsStore::~QSettingsStore() = default;

QString QSettingsStore::location() const
{
    return d->path;
}

std::optional<QString> QSettingsStore::readProblem() const
{
    return d->readProblem;
}

bool QSettingsStore::contains(const QString& key) const
{
    return d->contains(key);
}

QString QSettingsStore::shown(const QString& key) const
{
    // What the person typed, where the file has it: QSettings may have split it or dropped
    // its quotes.
    if (!d->unwritten.contains(key) && d->settings) {
        if (const std::optional<QByteArray> raw = settingsfile::rawValue(d->path, key))
            return QString::fromUtf8(*raw);
    }
    return shownVariant(d->value(key));
}

std::optional<QByteArray> QSettingsStore::data(const QString& key) const
{
    const QVariant value = d->value(key);
    std::optional<QByteArray> stored;
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        stored = value.toByteArray();
        break;
    case QMetaType::QString:
        // Someone who edits the file by hand may drop the @ByteArray() wrapper.
        stored = withoutDataWrapper(value.toString().toUtf8());
        break;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        // An unquoted hand-typed value, split by QSettings at its commas.
        QByteArrayList pieces;
        for (const QVariant& piece : value.toList())
            pieces.append(piece.typeId() == QMetaType::QByteArray ? piece.toByteArray()
                                                                  : piece.toString().toUtf8());
        stored = withoutDataWrapper(pieces.join(','));
        break;
    }
    default:
        break;
    }
    if (stored && isJson(*stored))
        return stored;
    // QSettings also takes the double quotes of such a value as its own quoting and drops
    // them; the line as typed is then the JSON that was meant.
    if (!d->unwritten.contains(key) && d->settings) {
        if (const std::optional<QByteArray> raw = settingsfile::rawValue(d->path, key)) {
            if (const QByteArray typed = withoutDataWrapper(*raw); isJson(typed))
                return typed;
        }
    }
    return stored;
}

SettingsStore::ArrayRead<QString> QSettingsStore::textArray(const QString& key) const
{
    if (!d->contains(key))
        return {};
    const QVariant value = d->value(key);
    if (!value.isValid())
        return {true, true, {}, {}};
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QStringList ||
        value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.typeId() == QMetaType::QString ? QVariantList{value} : value.toList();
        return readList<QString>(list, textValue);
    }
    return {true, false, {}, {}};
}

SettingsStore::ArrayRead<qint64> QSettingsStore::integerArray(const QString& key) const
{
    if (!d->contains(key))
        return {};
    const QVariant value = d->value(key);
    if (!value.isValid())
        return {true, true, {}, {}};
    const auto element = [](const QVariant& item) -> std::optional<qint64> {
        if (item.typeId() == QMetaType::QString)
            return text::parseInteger(item.toString());
        return integerValue(item);
    };
    if (value.typeId() == QMetaType::QString)
        return readList<qint64>({value}, element);
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList)
        return readList<qint64>(value.toList(), element);
    return {true, false, {}, {}};
}

std::optional<double> QSettingsStore::number(const QString& key) const
{
    return numberFromVariant(d->value(key));
}

std::optional<bool> QSettingsStore::truth(const QString& key) const
{
    return truthFromVariant(d->value(key));
}

std::optional<QString> QSettingsStore::text(const QString& key) const
{
    return textValue(d->value(key));
}

void QSettingsStore::setData(const QString& key, const QByteArray& value)
{
    d->set(key, value);
}

void QSettingsStore::setTextArray(const QString& key, const QStringList& value)
{
    d->set(key, value);
}

void QSettingsStore::setIntegerArray(const QString& key, const QList<qint64>& value)
{
    // Decimal texts, not a QVariantList: QSettings writes a one-element QVariantList as an
    // opaque @Variant(...) blob, which nobody can edit by hand.
    QStringList texts;
    texts.reserve(value.size());
    for (qint64 number : value)
        texts.append(QString::number(number));
    d->set(key, texts);
}

void QSettingsStore::setNumber(const QString& key, double value)
{
    d->set(key, value);
}

void QSettingsStore::setTruth(const QString& key, bool value)
{
    d->set(key, value);
}

void QSettingsStore::setText(const QString& key, const QString& value)
{
    d->set(key, value);
}

std::optional<QString> QSettingsStore::flush()
{
    if (d->unwritten.isEmpty())
        return std::nullopt;
    const auto failed = [this](const QString& reason) {
        return QStringLiteral("Could not save the settings to %1: %2.").arg(d->path, reason);
    };
    if (const std::optional<QString> problem = settingsfile::notARegularFile(d->path))
        return failed(*problem);
    const QString folder = QFileInfo(d->path).absolutePath();
    if (!QDir().mkpath(folder))
        return failed(settingsfile::writeFailureReason(d->path));
    if (const std::optional<QString> problem = settingsfile::clearLock(d->path))
        return failed(*problem);
    // A file that could not be read at start-up is opened once it can be: its other keys
    // are kept, ours replace theirs.
    if (!d->settings) {
        if (const std::optional<QString> problem = d->open())
            return failed(*problem);
    }

    const std::optional<settingsfile::Identity> before = settingsfile::identity(d->path);
    for (auto it = d->unwritten.cbegin(); it != d->unwritten.cend(); ++it)
        d->settings->setValue(it.key(), it.value());
    // QSettings writes through QSaveFile: a temporary file in the same folder renamed over
    // the old one, so a reader or a crash never meets a half-written file.
    d->settings->sync();
    // QSettings keeps its first error for good, so its status cannot tell how this write
    // went; a write that succeeded always put a new file in place.
    const std::optional<settingsfile::Identity> after = settingsfile::identity(d->path);
    if (!after || after == before)
        return failed(settingsfile::writeFailureReason(d->path));
    d->unwritten.clear();
    return std::nullopt;
}

QString QSettingsStore::copyLocation() const
{
    return d->path + QStringLiteral(".bak");
}

std::optional<QString> QSettingsStore::keepCopy()
{
    const QString copyPath = copyLocation();
    const auto failed = [&](const QString& reason) {
        return QStringLiteral("Could not copy the settings file %1 to %2 before saving over it: %3.")
            .arg(d->path, copyPath, reason);
    };
    // Nothing can be copied from there, nor saved there: the save fails as flush() would.
    if (const std::optional<QString> problem = settingsfile::notARegularFile(d->path))
        return QStringLiteral("Could not save the settings to %1: %2.").arg(d->path, *problem);
    QFile source(d->path);
    if (!source.exists())
        return std::nullopt;
    if (!source.open(QIODevice::ReadOnly))
        return failed(source.errorString());
    const QByteArray contents = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return failed(source.errorString());
    // Replaced in one step, like the settings file itself: an older copy stays whole until
    // the new one is complete.
    QSaveFile copy(copyPath);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(contents) != contents.size() || !copy.commit())
        return failed(copy.errorString());
    return std::nullopt;
}

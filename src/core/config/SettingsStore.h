// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// A per-user key-value store with the semantics the configuration relies on: a missing key
// reads as no value; a write replaces the key's value and is visible to later reads in this
// run and, once flushed, in later runs. Reads tell a missing key from an unusable one through
// contains(), so that the configuration can say which stored values it skipped.
class SettingsStore
{
public:
    // An array read, element by element, so that one bad element costs only itself.
    template <typename T>
    struct ArrayRead
    {
        bool present = false; // the key holds a value
        bool isArray = false; // ... that reads as an array; otherwise the key is unusable
        // Each element in stored order, converted; nothing where it has the wrong type.
        QList<std::optional<T>> elements;
        QStringList shown; // each element as stored, for messages
    };

    virtual ~SettingsStore() = default;

    // Why the stored settings could not be read in full, or what of them a save would not
    // write back (a hand-edited file's comments), in plain words; nothing when neither. Keys
    // the store could not read read as missing.
    virtual std::optional<QString> readProblem() const = 0;

    virtual bool contains(const QString& key) const = 0;
    // The stored value as the store holds it, for messages about it.
    virtual QString shown(const QString& key) const = 0;

    virtual std::optional<QByteArray> data(const QString& key) const = 0;
    virtual ArrayRead<QString> textArray(const QString& key) const = 0;
    virtual ArrayRead<qint64> integerArray(const QString& key) const = 0;
    // Nothing when missing or not a finite number.
    virtual std::optional<double> number(const QString& key) const = 0;
    // Nothing when missing or not a truth value.
    virtual std::optional<bool> truth(const QString& key) const = 0;
    // Nothing when missing or not a text.
    virtual std::optional<QString> text(const QString& key) const = 0;

    virtual void setData(const QString& key, const QByteArray& value) = 0;
    virtual void setTextArray(const QString& key, const QStringList& value) = 0;
    virtual void setIntegerArray(const QString& key, const QList<qint64>& value) = 0;
    virtual void setNumber(const QString& key, double value) = 0;
    virtual void setTruth(const QString& key, bool value) = 0;
    virtual void setText(const QString& key, const QString& value) = 0;

    // Makes every write so far durable. Returns why it could not, in plain words naming the
    // file, or nothing on success. Never waits long: a lock it cannot take at once fails.
    virtual std::optional<QString> flush() = 0;

    // Where keepCopy() puts its copy; empty when the store has no place to name.
    virtual QString copyLocation() const = 0;
    // Copies the stored settings, as they are now and before anything is written over them,
    // to copyLocation(), replacing an older copy. Nothing stored yet means nothing to copy.
    // Returns why the copy could not be made, or nothing on success.
    virtual std::optional<QString> keepCopy() = 0;
};

// The real store: QSettings in native format (on Linux the file
// ~/.config/tarnwick/tarnwick.conf, plain text a person may edit).
class QSettingsStore final : public SettingsStore
{
public:
    QSettingsStore();                                // the user's own store
    explicit QSettingsStore(const QString& iniPath); // a given file (tests)
    ~QSettingsStore() override;

    // Where the settings live, for the README and `tarnwick settings`.
    QString location() const;

    std::optional<QString> readProblem() const override;
    bool contains(const QString& key) const override;
    QString shown(const QString& key) const override;
    std::optional<QByteArray> data(const QString& key) const override;
    ArrayRead<QString> textArray(const QString& key) const override;
    ArrayRead<qint64> integerArray(const QString& key) const override;
    std::optional<double> number(const QString& key) const override;
    std::optional<bool> truth(const QString& key) const override;
    std::optional<QString> text(const QString& key) const override;
    void setData(const QString& key, const QByteArray& value) override;
    void setTextArray(const QString& key, const QStringList& value) override;
    void setIntegerArray(const QString& key, const QList<qint64>& value) override;
    void setNumber(const QString& key, double value) override;
    void setTruth(const QString& key, bool value) override;
    void setText(const QString& key, const QString& value) override;
    std::optional<QString> flush() override;
    QString copyLocation() const override;
    std::optional<QString> keepCopy() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

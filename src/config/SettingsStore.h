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
// reads as no value (data, arrays, texts), 0 (number) or false (truth value); a write
// replaces the key's value and is visible to later reads in this run and later runs.
class SettingsStore
{
public:
    // An array read: missing, present but holding an element of the wrong type, or usable.
    template <typename T>
    struct ArrayRead
    {
        bool present = false;
        bool wellTyped = false;
        QList<T> values;
    };

    virtual ~SettingsStore() = default;

    virtual std::optional<QByteArray> data(const QString& key) const = 0;
    virtual ArrayRead<QString> textArray(const QString& key) const = 0;
    virtual ArrayRead<qint64> integerArray(const QString& key) const = 0;
    virtual double number(const QString& key) const = 0;
    virtual bool truth(const QString& key) const = 0;
    virtual std::optional<QString> text(const QString& key) const = 0;

    virtual void setData(const QString& key, const QByteArray& value) = 0;
    virtual void setTextArray(const QString& key, const QStringList& value) = 0;
    virtual void setIntegerArray(const QString& key, const QList<qint64>& value) = 0;
    virtual void setNumber(const QString& key, double value) = 0;
    virtual void setTruth(const QString& key, bool value) = 0;
    virtual void setText(const QString& key, const QString& value) = 0;

    // Makes every write so far durable.
    virtual void flush() = 0;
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

    std::optional<QByteArray> data(const QString& key) const override;
    ArrayRead<QString> textArray(const QString& key) const override;
    ArrayRead<qint64> integerArray(const QString& key) const override;
    double number(const QString& key) const override;
    bool truth(const QString& key) const override;
    std::optional<QString> text(const QString& key) const override;
    void setData(const QString& key, const QByteArray& value) override;
    void setTextArray(const QString& key, const QStringList& value) override;
    void setIntegerArray(const QString& key, const QList<qint64>& value) override;
    void setNumber(const QString& key, double value) override;
    void setTruth(const QString& key, bool value) override;
    void setText(const QString& key, const QString& value) override;
    void flush() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A typed in-memory twin for tests; values keep the QVariant type they were put in with.
class MemorySettingsStore final : public SettingsStore
{
public:
    QHash<QString, QVariant> values; // tests may plant raw values of any type here
    int flushCount = 0;

    std::optional<QByteArray> data(const QString& key) const override;
    ArrayRead<QString> textArray(const QString& key) const override;
    ArrayRead<qint64> integerArray(const QString& key) const override;
    double number(const QString& key) const override;
    bool truth(const QString& key) const override;
    std::optional<QString> text(const QString& key) const override;
    void setData(const QString& key, const QByteArray& value) override;
    void setTextArray(const QString& key, const QStringList& value) override;
    void setIntegerArray(const QString& key, const QList<qint64>& value) override;
    void setNumber(const QString& key, double value) override;
    void setTruth(const QString& key, bool value) override;
    void setText(const QString& key, const QString& value) override;
    void flush() override { ++flushCount; }
};

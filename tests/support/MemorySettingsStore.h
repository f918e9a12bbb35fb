// SPDX-License-Identifier: MIT
#pragma once

#include "config/SettingsStore.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <optional>

// A typed in-memory twin of the settings store, for the tests and benchmarks (the programs
// never link it); values keep the QVariant type they were put in with.
class MemorySettingsStore final : public SettingsStore
{
public:
    QHash<QString, QVariant> values; // tests may plant raw values of any type here
    int flushCount = 0;
    std::optional<QString> flushFailure; // when set, every flush fails with this text
    QHash<QString, QVariant> copy;       // what the last keepCopy() saw
    int copyCount = 0;

    std::optional<QString> readProblem() const override { return std::nullopt; }
    bool contains(const QString& key) const override { return values.contains(key); }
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
    QString copyLocation() const override { return {}; }
    std::optional<QString> keepCopy() override;
};

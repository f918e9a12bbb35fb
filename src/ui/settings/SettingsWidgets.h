// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QString>

class QLabel;

// The custom-drawn widgets of the settings tabs.
namespace style {

// The thin horizontal separator line.
class Divider final : public QFrame
{
    Q_OBJECT

public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A check box whose label is a headline with a caption below it; the whole label is the
// click target, as with a plain check box.
class Switch final : public QCheckBox
{
    Q_OBJECT

public:
    Switch(const QString& title, const QString& detail, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
};

// The status light of a project row: a filled circle, green while the server runs.
class StatusDot final : public QWidget
{
public:
    explicit StatusDot(QWidget* parent = nullptr);

    void setRunning(bool running);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_running = false;
};

// One segment of a segmented picker. The segments sit edge to edge and draw one rounded
// frame between them; the chosen one is filled with the accent colour.
class Segment final : public QPushButton
{
public:
    enum class Position { first, middle, last };

    Segment(const QString& text, Position position, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Position m_position;
};

// The donation button: a white heart and caption on an orange-to-red capsule, and nothing
// else of a button's usual chrome.
class GradientButton final : public QAbstractButton
{
public:
    explicit GradientButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int horizontalMargin = 24;
    static constexpr int verticalMargin = 12;
    static constexpr int spacing = 8;
    static constexpr int cornerRadius = 25;
};

} // namespace style

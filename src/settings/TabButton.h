// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>

// One button of the settings tab bar: a symbol and a caption side by side. The selected
// button shows both in the accent colour over a tinted background, with a bar at its
// bottom edge. The buttons of a bar share its width equally.
class TabButton final : public QAbstractButton
{
    Q_OBJECT

public:
    TabButton(const QString& title, const QString& icon, bool isSelected, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString iconName() const { return m_icon; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool isSelected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_title;
    QString m_icon;
    bool m_isSelected = false;
};

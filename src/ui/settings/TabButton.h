// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>

// One button of the settings tab bar: a symbol and a caption side by side. The selected
// button shows both in the accent colour over a tinted background, with a bar at its
// bottom edge. The buttons of a bar share its width equally. In a bar only the selected
// button takes the keyboard focus (the bar is one stop of the Tab key); the arrow keys ask
// for the next or the previous tab.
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

Q_SIGNALS:
    // Left or Right pressed while focused: -1 or +1.
    void stepRequested(int step);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_title;
    QString m_icon;
    bool m_isSelected = false;
};

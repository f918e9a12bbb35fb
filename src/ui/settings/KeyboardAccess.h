// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Keyboard use of a settings window or sheet. While the keyboard is in use (from a key
// press until the next mouse press) a ring is drawn around the control that has the focus,
// 2 pixels wide in a colour that stands out against every background of the settings
// (the window, lists, buttons and the accent fill). Return and Enter press the focused
// button, as Space does; in a dialog they press its default button only from elsewhere.
class KeyboardAccess final : public QObject
{
    Q_OBJECT

public:
    // Watches the controls inside `scope`, for as long as it lives.
    explicit KeyboardAccess(QWidget* scope);

    // The ring's width and its distance from the control it surrounds.
    static constexpr int ringWidth = 2;
    static constexpr int ringGap = 1;

    // The ring, or null while none is shown.
    QWidget* ring() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusChanged(QWidget* now);
    void place();
    bool inScope(const QWidget* widget) const;

    QWidget* m_scope;
    QPointer<QWidget> m_target;
    QPointer<QWidget> m_ring;
    bool m_keyboard = false;
};

namespace style {

// The colour of the focus ring: near black on light backgrounds, white on dark ones.
QColor focusColor();

// Makes the Tab key visit the focusable controls below `root` in reading order, the order
// of its layouts (top to bottom, left to right), starting right after `root` itself. Called
// again whenever a view builds controls anew.
void followReadingOrder(QWidget* root);

} // namespace style

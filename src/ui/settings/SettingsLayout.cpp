// SPDX-License-Identifier: MIT
#include "settings/SettingsLayout.h"

#include "settings/SettingsControls.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QWidget>

namespace style {

QGroupBox* groupBox(const QString& title)
{
    return new QGroupBox(title);
}

void setInsets(QBoxLayout* layout, int inset)
{
    layout->setContentsMargins(inset, inset, inset, inset);
}

QVBoxLayout* column(QWidget* owner, int inset, int spacing)
{
    // Passing owner installs the layout on it at once; a null owner leaves the layout free to be
    // nested in another.
    auto* result = new QVBoxLayout(owner);
    setInsets(result, inset);
    result->setSpacing(spacing);
    return result;
}

QHBoxLayout* row(std::initializer_list<QWidget*> widgets, RowAlignment alignment)
{
    auto* result = new QHBoxLayout;
    result->setSpacing(defaultSpacing);
    // A leading row gets only the trailing stretch, which pushes its widgets left; a centred row
    // also gets one in front, and the two equal stretches split the spare room evenly.
    if (alignment == RowAlignment::centred)
        result->addStretch(1);
    for (QWidget* widget : widgets)
        result->addWidget(widget);
    result->addStretch(1);
    return result;
}

QScrollArea* scrollArea(const QString& objectName)
{
    auto* result = new QScrollArea;
    result->setObjectName(objectName);
    result->setFrameShape(QFrame::NoFrame);
    // Resizing the content to the viewport, with no horizontal bar, keeps the content at the
    // view's width, so it scrolls only vertically.
    result->setWidgetResizable(true);
    result->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // It follows the focus through its content; a stop of its own would do nothing.
    result->setFocusPolicy(Qt::NoFocus);
    return result;
}

void setScrollContent(QScrollArea* scroll, QWidget* content)
{
    scroll->setWidget(content);
    // After setWidget, which turns the content's own background on.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

QVBoxLayout* pageColumn(QWidget* page)
{
    return column(page, standardInset, 20);
}

QVBoxLayout* scrollingPage(QWidget* view, const QString& scrollAreaName)
{
    // The outer column has neither inset nor spacing, so the scroll area reaches the view's edges.
    // The insets belong to the page inside, and the caller gets the page's column, not the outer
    // one.
    QVBoxLayout* outer = column(view, 0, 0);
    QScrollArea* scroll = scrollArea(scrollAreaName);
    outer->addWidget(scroll);
    auto* page = new QWidget;
    QVBoxLayout* result = pageColumn(page);
    setScrollContent(scroll, page);
    return result;
}

QVBoxLayout* pageHeading(const QString& title, const QString& intro)
{
    auto* result = new QVBoxLayout;
    result->setSpacing(16);
    result->addWidget(label(title, TextStyle::title2));
    QLabel* introText = label(intro, TextStyle::subheadline, true);
    introText->setWordWrap(true);
    result->addWidget(introText);
    return result;
}

QVBoxLayout* headedSections(QVBoxLayout* page, const QString& title, const QString& intro)
{
    QVBoxLayout* sections = pageHeading(title, intro);
    page->addLayout(sections);
    // The stretch follows the heading's column, so sections added to that column later stay above
    // it, at the top of the page.
    page->addStretch(1);
    return sections;
}

} // namespace style

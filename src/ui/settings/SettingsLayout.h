// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <initializer_list>

class QBoxLayout;
class QGroupBox;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// How the settings tabs lay out their pages: group boxes, insets, rows and columns, and the
// scrolling page with its heading.
namespace style {

// A group box; an empty title draws the frame alone.
QGroupBox* groupBox(const QString& title = {});

// A layout with the same spacing on every side.
void setInsets(QBoxLayout* layout, int inset);

// A vertical layout on `owner` with the same inset on every side and the given spacing.
QVBoxLayout* column(QWidget* owner, int inset, int spacing);

// A row of widgets at the default spacing, from the left or centred between stretches.
enum class RowAlignment { leading, centred };
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, RowAlignment alignment);

// A scroll area without frame or horizontal scroll bar whose content is as wide as the view.
QScrollArea* scrollArea(const QString& objectName);

// Puts `content` into `scroll`; both show what lies behind the scroll area, not its base colour.
void setScrollContent(QScrollArea* scroll, QWidget* content);

// The column of a tab's page: standard insets, 20 between sections. The tab ends it with a
// stretch that keeps the sections at the top.
QVBoxLayout* pageColumn(QWidget* page);

// The same page in a scroll area that fills `view`, for tabs that may grow taller than the window.
QVBoxLayout* scrollingPage(QWidget* view, const QString& scrollAreaName);

// A tab's title and word-wrapped introduction, in a column 16 apart to which the tab may add
// its sections.
QVBoxLayout* pageHeading(const QString& title, const QString& intro);

// The heading at the top of `page` with a stretch below that keeps the tab's sections at the
// top; the sections go in the heading's column, which is returned.
QVBoxLayout* headedSections(QVBoxLayout* page, const QString& title, const QString& intro);

} // namespace style

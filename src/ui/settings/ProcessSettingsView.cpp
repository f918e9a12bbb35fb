// SPDX-License-Identifier: MIT
#include "settings/ProcessSettingsView.h"

#include "config/Configuration.h"
#include "settings/KeyboardAccess.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

ProcessSettingsView::ProcessSettingsView(Configuration& configuration, QWidget* parent)
    : QWidget(parent)
    , m_configuration(configuration)
{
    using namespace style;
    auto* layout = new QVBoxLayout(this);
    setInsets(layout, standardInset);
    layout->setSpacing(16);
    layout->addWidget(headline(QStringLiteral("Ignored Processes")));

    m_list = new QScrollArea;
    m_list->setObjectName(QStringLiteral("ignoredProcessList"));
    m_list->setFixedHeight(200);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setBackgroundRole(QPalette::Base);
    // The list follows the focus through its buttons; a stop of its own would do nothing.
    m_list->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_list);

    auto* inputLine = new QHBoxLayout;
    inputLine->setSpacing(defaultSpacing);
    m_processNameField = textField(QStringLiteral("Process Name"), QStringLiteral("processNameField"));
    QPushButton* addButton = pushButton(QStringLiteral("Add Process"), QStringLiteral("addProcessButton"));
    inputLine->addWidget(m_processNameField, 1);
    inputLine->addWidget(addButton);
    layout->addLayout(inputLine);

    layout->addWidget(caption(QStringLiteral("Note: Process names are case-insensitive")));
    layout->addStretch(1);

    connect(addButton, &QPushButton::clicked, this, &ProcessSettingsView::addIgnoredProcess);
    pressOnReturn(m_processNameField, addButton);
    connect(&m_configuration, &Configuration::ignoredProcessesChanged, this, &ProcessSettingsView::showNames);
    showNames();
}

QString ProcessSettingsView::newIgnoredProcess() const
{
    return m_processNameField->text();
}

QStringList ProcessSettingsView::sortedNames(const QSet<QString>& names)
{
    // QString compares UTF-16 units, which orders characters beyond the BMP before some
    // BMP characters; comparing code points keeps the plain Unicode order.
    QList<std::pair<QList<uint>, QString>> keyed;
    keyed.reserve(names.size());
    for (const QString& name : names)
        keyed.append({name.toUcs4(), name});
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList result;
    result.reserve(keyed.size());
    for (const auto& [key, name] : keyed)
        result.append(name);
    return result;
}

void ProcessSettingsView::showNames()
{
    auto* rows = new QWidget;
    rows->setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(style::defaultSpacing, 4, style::defaultSpacing, 4);
    layout->setSpacing(2);
    const QStringList names = sortedNames(m_configuration.ignoredProcesses());
    for (qsizetype index = 0; index < names.size(); ++index) {
        const QString& name = names[index];
        auto* line = new QHBoxLayout;
        line->setSpacing(style::defaultSpacing);
        // A long name is shortened rather than pushing "Remove" out of the list.
        QLabel* nameText = style::elidedLabel(name, style::TextStyle::body, Qt::ElideRight);
        nameText->setObjectName(QStringLiteral("processNameLabel%1").arg(index));
        auto* remove = new QPushButton(QStringLiteral("Remove"));
        remove->setObjectName(QStringLiteral("removeProcessButton%1").arg(index));
        // Read out with the name it removes: a list of "Remove" alone says nothing.
        remove->setAccessibleName(QStringLiteral("Remove %1").arg(name));
        remove->setFlat(true);
        remove->setAutoDefault(false);
        remove->setCursor(Qt::PointingHandCursor);
        // Drawn as a link-coloured word, the look of a borderless button.
        QPalette link = remove->palette();
        link.setColor(QPalette::ButtonText, style::accent());
        remove->setPalette(link);
        connect(remove, &QPushButton::clicked, this, [this, name] { removeIgnoredProcess(name); });
        line->addWidget(nameText, 1);
        line->addWidget(remove);
        layout->addLayout(line);
    }
    layout->addStretch(1);
    // The old rows may hold the button whose click led here; QScrollArea deletes its old
    // widget at once, so take it out first and delete it later. Focus on one of its buttons
    // would follow Qt's focus chain out of the tab (to the tab bar): it goes back to the
    // name field instead, so that a second Space or Return types there rather than removing
    // the next name too. The list stays scrolled where it was.
    const int scrolled = m_list->verticalScrollBar()->value();
    if (m_list->widget() && m_list->widget()->isAncestorOf(window()->focusWidget()))
        m_processNameField->setFocus(Qt::OtherFocusReason);
    if (QWidget* old = m_list->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_list->setWidget(rows);
    m_list->verticalScrollBar()->setValue(scrolled);
    style::followReadingOrder(this);
}

void ProcessSettingsView::addIgnoredProcess()
{
    const QString name = newIgnoredProcess().trimmed();
    if (name.isEmpty())
        return;
    QSet<QString> names = m_configuration.ignoredProcesses();
    names.insert(name.toLower());
    m_configuration.setIgnoredProcesses(names);
    m_configuration.saveSettings();
    m_processNameField->clear();
}

void ProcessSettingsView::removeIgnoredProcess(const QString& name)
{
    QSet<QString> names = m_configuration.ignoredProcesses();
    names.remove(name.toLower());
    // A name with capitals can only come from an edited settings file; its row's button
    // removes it too rather than doing nothing.
    names.remove(name);
    m_configuration.setIgnoredProcesses(names);
    m_configuration.saveSettings();
}

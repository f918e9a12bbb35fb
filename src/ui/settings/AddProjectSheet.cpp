// SPDX-License-Identifier: MIT
#include "settings/AddProjectSheet.h"

#include "settings/FolderPicker.h"
#include "settings/KeyboardAccess.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsWidgets.h"
#include "settings/SymbolIcons.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A caption above its control, which it labels for screen readers too.
QVBoxLayout* fieldGroup(const QString& title, QLayoutItem* control, QWidget* labelled)
{
    // The caption becomes the buddy of `labelled`, which may differ from the control item: for the
    // path line the item is a whole layout and the buddy is its text field.
    auto* group = new QVBoxLayout;
    group->setSpacing(4);
    QLabel* caption = style::caption(title);
    caption->setBuddy(labelled);
    group->addWidget(caption);
    group->addItem(control);
    return group;
}

// The folder's own name; the root folder has none and is named by its path.
QString folderName(const QString& path)
{
    // cleanPath drops a trailing slash first, so "/a/b/" gives "b" rather than an empty name; for
    // "/" the name is empty and "/" itself is returned.
    const QString clean = QDir::cleanPath(path);
    const QString name = QFileInfo(clean).fileName();
    return name.isEmpty() ? clean : name;
}

} // namespace

AddProjectSheet::AddProjectSheet(const Form& form, SaveHandler onSave, FolderPicker& folderPicker,
                                 QWidget* parent)
    : QDialog(parent)
    , m_onSave(std::move(onSave))
    , m_folderPicker(folderPicker)
{
    using namespace style;
    setObjectName(QStringLiteral("addProjectSheet"));
    // A dialog of the settings window with the window manager's own frame, so that it can
    // be moved, is listed under its title and closes with Escape like any other.
    setWindowTitle(QStringLiteral("Add Project"));
    // WindowModal blocks input only to the window the sheet belongs to, not to the rest of the
    // application.
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetSize);
    // Watching the top-level window lets eventFilter recentre the sheet when that window moves or
    // resizes; without a parent there is nothing to follow.
    if (parent)
        parent->window()->installEventFilter(this);

    // Zero margins and spacing let the title bar and dividers run edge to edge; only the body and
    // button row carry insets.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar());
    layout->addWidget(new Divider);

    auto* body = new QVBoxLayout;
    setInsets(body, standardInset);
    body->setSpacing(20);
    // Stretch 1 gives the body all extra height, keeping the button row pinned to the bottom of
    // the fixed-size sheet.
    layout->addLayout(body, 1);
    // These builders fill the member pointers (fields, picker, preview label, Add button) that
    // fieldsChanged reads, so all of them must run before its first call below.
    body->addWidget(detailsBox(form));
    body->addWidget(previewBox());
    body->addStretch(1);

    layout->addWidget(new Divider);
    layout->addLayout(buttonRow());

    // Connected once every field holds the form, so that the preview is drawn once, here.
    connect(m_nameField, &QLineEdit::textChanged, this, &AddProjectSheet::fieldsChanged);
    connect(m_pathField, &QLineEdit::textChanged, this, &AddProjectSheet::fieldsChanged);
    connect(m_packageManagerPicker, &QComboBox::currentIndexChanged, this, &AddProjectSheet::fieldsChanged);
    fieldsChanged();
    new KeyboardAccess(this);
    style::followReadingOrder(this);
}

QWidget* AddProjectSheet::titleBar()
{
    using namespace style;
    auto* bar = new QWidget;
    // Filled with the window colour so the title reads as a solid strip above the first divider.
    bar->setBackgroundRole(QPalette::Window);
    bar->setAutoFillBackground(true);
    auto* titleLine = new QHBoxLayout(bar);
    setInsets(titleLine, standardInset);
    titleLine->addWidget(headline(QStringLiteral("Add Project")));
    titleLine->addStretch(1);
    return bar;
}

QGroupBox* AddProjectSheet::detailsBox(const Form& form)
{
    using namespace style;
    QGroupBox* details = groupBox(QStringLiteral("Project Details"));
    auto* fields = new QVBoxLayout(details);
    setInsets(fields, standardInset);
    fields->setSpacing(16);
    m_nameField = textField(QStringLiteral("My Project"), QStringLiteral("projectNameField"));
    m_nameField->setText(form.projectName);
    m_nameField->setAccessibleName(QStringLiteral("Project Name"));
    // The name field is wrapped in a QWidgetItem so fieldGroup can take it as a layout item, like
    // the path and picker lines.
    fields->addLayout(fieldGroup(QStringLiteral("Project Name"), new QWidgetItem(m_nameField), m_nameField));

    auto* pathLine = new QHBoxLayout;
    pathLine->setSpacing(defaultSpacing);
    m_pathField = textField(QStringLiteral("/path/to/project"), QStringLiteral("projectPathField"));
    m_pathField->setText(form.projectPath);
    m_pathField->setAccessibleName(QStringLiteral("Project Path"));
    QPushButton* browseButton = style::pushButton(QStringLiteral("Browse"), QStringLiteral("browseButton"));
    connect(browseButton, &QPushButton::clicked, this, &AddProjectSheet::browse);
    pathLine->addWidget(m_pathField, 1);
    pathLine->addWidget(browseButton);
    fields->addLayout(fieldGroup(QStringLiteral("Project Path"), pathLine, m_pathField));

    m_packageManagerPicker = new QComboBox;
    m_packageManagerPicker->setObjectName(QStringLiteral("packageManagerPicker"));
    m_packageManagerPicker->setAccessibleName(QStringLiteral("Package Manager"));
    // Each item stores the enum value as its data, which packageManager() reads back, so the order
    // of allPackageManagers doesn't matter for selection.
    for (PackageManager manager : allPackageManagers) {
        m_packageManagerPicker->addItem(
            symbolIcon(packageManagerIconName(manager), [] { return style::color(Color::primary); }),
            rawText(manager), static_cast<int>(manager));
    }
    // Selected by data rather than by index, so the form's manager is chosen wherever it sits in
    // the list.
    m_packageManagerPicker->setCurrentIndex(
        m_packageManagerPicker->findData(static_cast<int>(form.packageManager)));
    auto* pickerLine = new QHBoxLayout;
    pickerLine->addWidget(m_packageManagerPicker);
    pickerLine->addStretch(1);
    fields->addLayout(fieldGroup(QStringLiteral("Package Manager"), pickerLine, m_packageManagerPicker));
    return details;
}

QGroupBox* AddProjectSheet::previewBox()
{
    using namespace style;
    QGroupBox* preview = groupBox(QStringLiteral("Command Preview"));
    auto* previewLine = new QHBoxLayout(preview);
    setInsets(previewLine, standardInset);
    m_commandPreview = new QLabel;
    m_commandPreview->setObjectName(QStringLiteral("commandPreviewLabel"));
    // Plain text keeps characters such as < or & in a command from being read as markup.
    m_commandPreview->setTextFormat(Qt::PlainText);
    // The system fixed-width font, resized to the body style's point size so the preview scales
    // with the rest of the sheet's text.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(style::font(TextStyle::body).pointSizeF());
    m_commandPreview->setFont(mono);
    // Selectable so the command can be copied, but not editable.
    m_commandPreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    previewLine->addWidget(m_commandPreview);
    previewLine->addStretch(1);
    return preview;
}

QHBoxLayout* AddProjectSheet::buttonRow()
{
    using namespace style;
    auto* buttons = new QHBoxLayout;
    setInsets(buttons, standardInset);
    QPushButton* cancelButton = style::pushButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"));
    // Plain Escape already rejects a QDialog; this adds Ctrl+Escape alongside it.
    cancelButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape));
    m_addButton = prominentButton(QStringLiteral("Add"), QStringLiteral("addButton"));
    m_addButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // Return in a field presses "Add", and only while it is enabled.
    m_addButton->setDefault(true);
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(m_addButton);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_addButton, &QPushButton::clicked, this, &AddProjectSheet::add);
    return buttons;
}

AddProjectSheet::Form AddProjectSheet::form() const
{
    // The texts are returned as typed, without trimming, matching the rule that only empty text
    // disables Add.
    return {m_nameField->text(), m_pathField->text(), packageManager()};
}

PackageManager AddProjectSheet::packageManager() const
{
    // Reads back the enum value stored as item data in detailsBox.
    return static_cast<PackageManager>(m_packageManagerPicker->currentData().toInt());
}

void AddProjectSheet::fieldsChanged()
{
    // Runs on every edit of either field and every picker change, keeping the preview and the Add
    // button's state in step with the form.
    m_commandPreview->setText(launchCommand(packageManager()));
    // Only empty text disables; a name of spaces is still a name.
    m_addButton->setEnabled(!m_nameField->text().isEmpty() && !m_pathField->text().isEmpty());
}

void AddProjectSheet::centreOnWindow()
{
    // Frame on frame: move() places the sheet's frame, wherever the window manager draws it.
    if (QWidget* parent = parentWidget()) {
        // For a window frame at (100,100) sized 800×600, QRect::center() gives (499,399); a
        // 400×300 sheet frame is then moved to (299,249).
        const QRect over = parent->window()->frameGeometry();
        const QSize frame = frameGeometry().size();
        move(over.center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
}

void AddProjectSheet::showEvent(QShowEvent* event)
{
    // Centred on every show, since the window may have moved while the sheet was hidden.
    centreOnWindow();
    QDialog::showEvent(event);
}

bool AddProjectSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Not every window manager moves a dialog along with its window; the sheet follows by itself.
    if (isVisible() && parentWidget() && watched == parentWidget()->window() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        centreOnWindow();
    // The filter only observes: the event still goes on to the base class.
    return QDialog::eventFilter(watched, event);
}

void AddProjectSheet::browse()
{
    // The flag stops a second click from opening another picker while one is open; only the
    // picker's callback clears it.
    if (m_showingPathPicker)
        return;
    m_showingPathPicker = true;
    // The callback may come after the sheet is gone, hence the QPointer check before touching
    // members; a cancelled pick arrives as nullopt and changes only the flag.
    m_folderPicker.pickFolder(this, [sheet = QPointer(this)](const std::optional<QString>& folder) {
        if (!sheet)
            return;
        sheet->m_showingPathPicker = false;
        if (folder)
            sheet->folderChosen(*folder);
    });
}

void AddProjectSheet::folderChosen(const QString& folder)
{
    // Setting the path emits textChanged, so the preview and the Add button update through
    // fieldsChanged.
    m_pathField->setText(folder);
    // Read at this moment: a name the user typed is never replaced.
    if (m_nameField->text().isEmpty())
        m_nameField->setText(folderName(folder));
}

void AddProjectSheet::add()
{
    // Checked again here so an empty name or path is never saved, whatever path led to the click.
    if (!m_addButton->isEnabled())
        return;
    const Form added = form();
    m_onSave(added.projectName, added.projectPath, added.packageManager);
    // m_onSave may already have closed the sheet; accept() runs only while it is still showing.
    if (isVisible())
        accept();
}

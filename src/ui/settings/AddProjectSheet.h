// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"

#include <QDialog>

#include <functional>

class FolderPicker;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The sheet in which a new project is described: name, folder and package manager, with a
// preview of the command that will start its server. It opens with the form as the Projects
// tab last left it and holds the form in its own fields while open; the tab takes the form
// back when the sheet closes, so text typed before a "Cancel" is still there next time. The
// tab's onSave does the adding. Shown with open() as a window-modal dialog of the settings
// window, centred on it and following it when it moves; Escape closes it like "Cancel".
class AddProjectSheet final : public QDialog
{
    Q_OBJECT

public:
    // What the fields hold.
    struct Form
    {
        QString projectName;
        QString projectPath;
        PackageManager packageManager = PackageManager::npm;
    };
    using SaveHandler = std::function<void(const QString& name, const QString& path, PackageManager manager)>;

    static constexpr QSize sheetSize{500, 450};

    AddProjectSheet(const Form& form, SaveHandler onSave, FolderPicker& folderPicker, QWidget* parent);

    // The form as the fields now show it.
    Form form() const;

    // "Browse": asks for a folder; it sets the path, and the name only while that is empty.
    void browse();
    // "Add": hands the fields over exactly as they stand, then closes. Does nothing while
    // "Add" is disabled.
    void add();

    bool showingPathPicker() const { return m_showingPathPicker; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The steps of building the sheet, top to bottom.
    static QWidget* titleBar();
    QGroupBox* detailsBox(const Form& form);
    QGroupBox* previewBox();
    QHBoxLayout* buttonRow();

    void centreOnWindow();
    void folderChosen(const QString& folder);
    void fieldsChanged();
    PackageManager packageManager() const;

    SaveHandler m_onSave;
    FolderPicker& m_folderPicker;
    bool m_showingPathPicker = false;
    QLineEdit* m_nameField = nullptr;
    QLineEdit* m_pathField = nullptr;
    QComboBox* m_packageManagerPicker = nullptr;
    QLabel* m_commandPreview = nullptr;
    QPushButton* m_addButton = nullptr;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// Asks the user for one folder. Views go through it so that tests can answer at once
// instead of showing a file dialog.
class FolderPicker
{
public:
    using Done = std::function<void(const std::optional<QString>& folder)>;

    virtual ~FolderPicker() = default;

    // Shows the picker over `parent`'s window and returns at once. `done` runs later with
    // the chosen folder's path, or with nothing when the user cancels or the picker fails.
    virtual void pickFolder(QWidget* parent, Done done) = 0;
};

// The real picker: a window-modal file dialog titled "Choose Project Folder" that offers
// folders only and runs no event loop of its own. It opens in the home folder, and later in
// the folder last chosen through this picker.
class FileDialogFolderPicker final : public FolderPicker
{
public:
    void pickFolder(QWidget* parent, Done done) override;

private:
    // Shared with the open dialog, which may outlive the picker.
    std::shared_ptr<QString> m_lastFolder = std::make_shared<QString>();
};

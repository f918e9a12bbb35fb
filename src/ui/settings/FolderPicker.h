// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>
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

// The real picker: a window-modal file dialog that offers folders only and runs no event
// loop of its own.
class FileDialogFolderPicker final : public FolderPicker
{
public:
    void pickFolder(QWidget* parent, Done done) override;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/DirectoryListBox.h"
#include "platform/ui/FileListBox.h"
#include "platform/ui/GroupBox.h"

#include <QPointer>

class TButton;
class TButtonedEdit;

enum TInputType { itFile, itFolder };

// A captioned box for the path of a file or a folder: an edit box with a browse button inside,
// and beside it the buttons Create (makes the folder or an empty file), explore (shows the place
// in the file manager) and Apply. The edit box is light green while the path exists and light
// red while it does not; Create and Apply are enabled only for a path that passes the checks.
// A directory list and a file list may be kept in step with the path.
class TVarnPathEdit : public TGroupBox {
    Q_OBJECT
public:
    TVarnPathEdit(TComponent* AOwner, QWidget* Parent);

    // A folder path ends with the delimiter; a file path is the text as it stands.
    QString Path() const;
    void SetPath(const QString& Value);
    TInputType InputType() const { return FInputType; }
    void SetInputType(TInputType Value);
    bool IsReadOnly() const;
    void SetIsReadOnly(bool Value);
    bool ShowCreateBtn() const { return FShowCreate; }
    void SetShowCreateBtn(bool Value);
    bool ShowOpenSrc() const { return FOpenSrc; }
    void SetShowOpenSrc(bool Value);
    // The Apply button follows at the next change of the path.
    bool ShowApplyBtn() const { return FShowApply; }
    void SetShowApplyBtn(bool Value) { FShowApply = Value; }
    // Filter and title of the browse dialogs.
    QString FileFilter;
    QString OpenDlgTitle;
    // Lists kept in step with the path; not owned, and forgotten when they go.
    TDirectoryListBox* Directory() const { return FDirListBox; }
    void SetDirectory(TDirectoryListBox* Value) { FDirListBox = Value; }
    TFileListBox* FileListBox() const { return FFileList; }
    void SetFileListBox(TFileListBox* Value) { FFileList = Value; }

    // The box, the edit box and Create follow; Apply and explore keep their own state.
    void SetEnabled(bool Value);

    // The first problem of the text, or empty: its form and characters, then whether the
    // folder exists.
    QString PathHasValidChars() const;
    QString PathIsValid() const;
    // PathIsValid, shown in the error box; true when there was no problem.
    bool PathIsValidMsg() const;

    void Loaded() override;

    TNotifyEvent OnApplyButton; // raised with the Apply button as sender
    TNotifyEvent OnCreateFolder;
    TNotifyEvent OnPathChanged;
    TNotifyEvent OnPressEnter;

protected:
    bool event(QEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    bool Loading() const;
    void CreateWnd();
    void ApplyInputType();
    void UpdateColor();
    void UpdatePathState();
    void BrowseClick();
    void PathEditKeyPress(QChar Key);
    void CreateClick();
    void ApplyClick();
    void ExploreClick();

    bool Initialized = false;
    TButtonedEdit* edtPath;
    TButton* btnApply;
    TButton* btnExplore;
    TButton* btnCreate;
    QPointer<TDirectoryListBox> FDirListBox;
    QPointer<TFileListBox> FFileList;
    TInputType FInputType = itFolder;
    bool FOpenSrc = true;
    bool FShowApply = false;
    bool FShowCreate = true;
};

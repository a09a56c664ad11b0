// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/VarnPathEdit.h"

#include "common/Drives.h"
#include "common/FileDialogs.h"
#include "common/Files.h"
#include "common/Folders.h"
#include "common/MessageBoxes.h"
#include "common/NameChars.h"
#include "common/Paths.h"
#include "common/ShellExecution.h"
#include "common/SystemFolders.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/Button.h"
#include "platform/ui/ButtonedEdit.h"
#include "platform/ui/ControlColor.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QStyle>
#include <utility>

namespace {

// Lets the user type, browse for, create, apply or locate a folder or file path, and colours the
// edit box by whether the path exists. A text change runs UpdatePathState, which recolours the
// box, sets the Create and Apply buttons, moves the linked directory and file lists along and
// raises OnPathChanged. Path turns the typed text into the path that the disk checks and actions
// use. PathHasValidChars judges the form of the path and PathIsValid adds the existence of a
// folder; both return the problem as text, empty when there is none.
constexpr TColor PathExists = 0x00CCFFCC;  // light green
constexpr TColor PathMissing = 0x00D0D0FF; // light red

// The characters a folder path refuses, the delimiter aside: those the family's other systems
// refuse too, so that a folder made here can be named there.
const QString RefusedInFolder = QStringLiteral("\"*<>?|");

// A path without a root would be taken from the program's current folder, which the user never
// chose.
QString NoRoot(const QString& Text) {
    return QStringLiteral("A relative path was provided instead of a full path!\r\n") + Text;
}

// The desktop's own folder pictures, closed at rest and open under the mouse.
QIcon FolderIcon() {
    QStyle* style = QApplication::style();
    QIcon icon;
    // Qt takes the Active picture while the pointer is over an enabled button, so the folder seems
    // to open. A theme without these icons falls back to the style's own.
    icon.addPixmap(
        QIcon::fromTheme(QStringLiteral("folder"), style->standardIcon(QStyle::SP_DirClosedIcon))
            .pixmap(16, 16),
        QIcon::Normal);
    icon.addPixmap(
        QIcon::fromTheme(QStringLiteral("folder-open"), style->standardIcon(QStyle::SP_DirOpenIcon))
            .pixmap(16, 16),
        QIcon::Active);
    return icon;
}

TButton* SideButton(TComponent* Owner, QWidget* Parent, const QString& Name, const QString& Caption,
                    const QString& Hint, int Width) {
    auto* button = new TButton(Owner, Parent);
    button->SetName(Name);
    button->SetCaption(Caption);
    button->SetHint(Hint);
    button->setFixedWidth(Width);
    return button;
}

} // namespace

// The box is both owner and parent of its edit box and buttons, which is how Loaded reaches them
// through Components. The handlers capture this and just forward to methods, so all behaviour
// stays in the class.
TVarnPathEdit::TVarnPathEdit(TComponent* AOwner, QWidget* Parent)
    : TGroupBox(AOwner, Parent), edtPath(new TButtonedEdit(this, this)),
      btnApply(SideButton(this, this, QStringLiteral("ButtonApply"), QStringLiteral("Apply"),
                          QStringLiteral("Apply changes"), 48)),
      btnExplore(SideButton(this, this, QStringLiteral("ButtonExplore"), QStringLiteral("^"),
                            QStringLiteral("Locate this file/folder in the file manager"), 28)),
      btnCreate(SideButton(this, this, QStringLiteral("ButtonCreate"), QStringLiteral("Create"),
                           QStringLiteral("Create folder"), 48)) {
    resize(350, 41);
    edtPath->SetName(QStringLiteral("PathEdit"));
    edtPath->SetRightButtonIcon(FolderIcon());
    edtPath->OnRightButtonClick = [this](TComponent*) {
        BrowseClick();
    };
    edtPath->OnKeyPress = [this](TComponent*, QChar& Key) {
        PathEditKeyPress(Key);
    };
    edtPath->OnClick = [this](TComponent*) {
        UpdateColor();
    };
    edtPath->OnChange = [this](TComponent*) {
        UpdatePathState();
    };
    // Apply stays hidden and off until UpdatePathState shows it, if FShowApply is on, and enables
    // it for a valid path.
    btnApply->SetVisible(false);
    btnApply->SetEnabled(false);
    btnApply->OnClick = [this](TComponent*) {
        ApplyClick();
    };
    btnExplore->OnClick = [this](TComponent*) {
        ExploreClick();
    };
    btnCreate->SetVisible(FShowCreate);
    btnCreate->SetEnabled(false);
    btnCreate->OnClick = [this](TComponent*) {
        CreateClick();
    };

    // The buttons stand at the right edge, the first made rightmost; the edit box takes the rest.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 2, 0, 1);
    layout->setSpacing(0);
    layout->addWidget(edtPath, 1);
    layout->addSpacing(1);
    layout->addWidget(btnCreate);
    layout->addWidget(btnExplore);
    layout->addWidget(btnApply);
}

void TVarnPathEdit::Loaded() {
    TGroupBox::Loaded();
    // The inner controls are told of the end of loading too, after the base class has handled its
    // own.
    for (TComponent* child : Components())
        child->Loaded();
}

bool TVarnPathEdit::Loading() const {
    return (ComponentState() & csLoading) != 0;
}

// The box's window comes into being when it is first shown or measured: Qt polishes it then.
bool TVarnPathEdit::event(QEvent* Event) {
    const bool handled = TGroupBox::event(Event);
    // The base class handles the event first, so CreateWnd works on a polished box.
    if (Event->type() == QEvent::Polish)
        CreateWnd();
    return handled;
}

void TVarnPathEdit::CreateWnd() {
    // Polishing can happen again, but the first setup must run once.
    if (Initialized)
        return;
    Initialized = true;
    ApplyInputType();
}

void TVarnPathEdit::mouseReleaseEvent(QMouseEvent* Event) {
    TGroupBox::mouseReleaseEvent(Event);
    // A click on the box looks at the disk again, as a folder may have come or gone without any
    // change of the text.
    UpdateColor();
}

QString TVarnPathEdit::Path() const {
    const QString text = edtPath->Text();
    // The edit box keeps what was typed, while callers get the home folder expanded and, for a
    // folder, blanks trimmed and Trail applied. An empty text skips the folder steps, as there is
    // no folder to name.
    if (FInputType == itFolder && !text.isEmpty())
        return Trail(ExpandHomeFolder(TrimBlanks(text)));
    return ExpandHomeFolder(text);
}

void TVarnPathEdit::SetPath(const QString& Value) {
    // While loading, the input type may still be due, so the text is stored as given; Path applies
    // Trail to a folder when it is read.
    edtPath->SetText(Loading() || FInputType == itFile ? Value : Trail(Value));
}

void TVarnPathEdit::SetInputType(TInputType Value) {
    FInputType = Value;
    ApplyInputType();
}

bool TVarnPathEdit::IsReadOnly() const {
    return edtPath->ReadOnly();
}

void TVarnPathEdit::SetIsReadOnly(bool Value) {
    edtPath->SetReadOnly(Value);
}

void TVarnPathEdit::SetShowCreateBtn(bool Value) {
    FShowCreate = Value;
    btnCreate->SetVisible(Value);
}

void TVarnPathEdit::SetShowOpenSrc(bool Value) {
    FOpenSrc = Value;
    btnExplore->SetVisible(Value);
}

void TVarnPathEdit::SetEnabled(bool Value) {
    TGroupBox::SetEnabled(Value);
    edtPath->SetEnabled(Value);
    btnCreate->SetEnabled(Value);
}

QString TVarnPathEdit::PathHasValidChars() const {
    // The first problem found is returned. A missing folder is no problem here, because
    // CreateClick needs this check to pass for folders yet to be made.
    const QString text = edtPath->Text();
    if (text.isEmpty())
        return QStringLiteral("The path is empty!");
    // The length is measured with Trail applied and against the folder limit, for files too.
    if (PathTooLong(Trail(text), TPathUse::CreateFolder))
        return QStringLiteral("Path is too long: \r\n") + text;
    if (FInputType == itFolder && !PathFormatSupported(text))
        return QStringLiteral("The path has invalid characters!");
    if (FInputType == itFile) {
        // For a file just the part after the last delimiter is checked for characters; with no
        // delimiter that is the whole text. This branch returns by itself, so the drive check
        // below is for folders.
        const QString name = text.mid(text.lastIndexOf(PathDelimiter()) + 1);
        if (!HasValidFileNameChars(name))
            return QStringLiteral("The path has invalid characters!");
        return HasRoot(Path()) ? QString() : NoRoot(text);
    }
    for (const QChar ch : text)
        if (RefusedInFolder.contains(ch))
            return QStringLiteral("Invalid characters in path!");
    // The root is looked for in Path, not in the raw text, so that a home folder form is judged
    // after its expansion.
    if (!HasRoot(Path()))
        return NoRoot(text);
    // The drive is asked last, once the text has passed the other checks and has a root.
    if (!DriveIsReady(Path()))
        return QStringLiteral("Lock on folder failed. Disk not in drive!");
    return {};
}

// A file path need not exist. A folder text ending in a blank names no folder.
QString TVarnPathEdit::PathIsValid() const {
    const QString problem = PathHasValidChars();
    const QString text = edtPath->Text();
    // The blank has to be looked for in the raw text: Path trims it, so "/data " would otherwise
    // pass as the existing "/data".
    if (problem.isEmpty() && FInputType == itFolder &&
        (text.endsWith(QChar(' ')) || !DirectoryExists(Path())))
        return QStringLiteral("Folder does not exist: ") + text;
    return problem;
}

bool TVarnPathEdit::PathIsValidMsg() const {
    const QString problem = PathIsValid();
    if (!problem.isEmpty())
        ShowErrorBox(problem);
    return problem.isEmpty();
}

void TVarnPathEdit::UpdateColor() {
    // Path and input type may be incomplete until loading ends.
    if (Loading())
        return;
    const QString path = Path();
    // In file mode a folder of that name counts as missing, since isFile is false for it.
    const bool exists =
        FInputType == itFile ? !path.isEmpty() && QFileInfo(path).isFile() : DirectoryExists(path);
    SetControlColor(edtPath, exists ? PathExists : PathMissing);
}

// Without an OnPathChanged handler the directory list is left alone.
void TVarnPathEdit::UpdatePathState() {
    UpdateColor();
    // Create needs a well-formed path, Apply a valid one. For a folder "/data/new" that does not
    // exist yet, Create is on, Apply is off and the box is red.
    btnCreate->SetEnabled(PathHasValidChars().isEmpty());
    const bool valid = PathIsValid().isEmpty();
    btnApply->SetEnabled(valid);
    btnApply->SetVisible(FShowApply);
    if (OnPathChanged) {
        if (FDirListBox && DirectoryExists(Path())) {
            // The list follows the path; it must not report back.
            TNotifyEvent change = std::exchange(FDirListBox->OnChange, nullptr);
            // The list moves before OnPathChanged is raised, so a handler finds it in the new
            // folder already.
            FDirListBox->SetDirectory(Path());
            FDirListBox->OnChange = std::move(change);
        }
        RaiseEvent(OnPathChanged, this);
    }
    // This runs without an OnPathChanged handler too. An invalid path shows the documents folder
    // instead of leaving the files of the former one.
    if (FFileList && FInputType == itFolder)
        FFileList->SetDirectory(valid ? Path() : Trail(GetMyDocuments()));
}

void TVarnPathEdit::ApplyInputType() {
    UpdateColor();
    const bool folder = FInputType == itFolder;
    edtPath->SetRightButtonHint(folder ? QStringLiteral("Browse for a folder")
                                       : QStringLiteral("Browse for a file"));
    btnExplore->SetHint(folder ? QStringLiteral("Locate this folder in the file manager")
                               : QStringLiteral("Locate this file in the file manager"));
    // Just the two stock captions follow the input type; a caption of the owner's own stays.
    if (Caption() == QLatin1String("Folder") || Caption() == QLatin1String("File"))
        SetCaption(folder ? QStringLiteral("Folder") : QStringLiteral("File"));
}

void TVarnPathEdit::BrowseClick() {
    // The dialog gets the present path in chosen and writes its answer there; after a cancel the
    // edit box is left as it was.
    QString chosen = Path();
    const bool confirmed =
        FInputType == itFolder
            ? PromptToChooseFolder(chosen, OpenDlgTitle,
                                   OptionBit(fdoPickFolders) | OptionBit(fdoForceFileSystem) |
                                       OptionBit(fdoPathMustExist) |
                                       OptionBit(fdoDefaultNoMiniMode))
            : PromptToLoadFile(chosen, FileFilter, OpenDlgTitle);
    if (confirmed)
        SetPath(chosen);
}

// Enter creates what the path names, when it can, before the owner hears of it.
void TVarnPathEdit::PathEditKeyPress(QChar Key) {
    // 13 is the carriage return that Enter types.
    if (Key != QChar(13))
        return;
    // The state of the button decides, so Enter cannot create anything while Create is hidden or
    // disabled.
    if (btnCreate->Visible() && btnCreate->Enabled())
        CreateClick();
    RaiseEvent(OnPressEnter, this);
}

// Appending nothing makes a missing file (and its folder) and leaves an existing one as it is.
// A failure is told to the user, as every problem of the path is.
void TVarnPathEdit::CreateClick() {
    // The button was set at an earlier update, and a drive can have gone since, so the check is
    // made again.
    const QString problem = PathHasValidChars();
    if (!problem.isEmpty())
        return ShowErrorBox(problem);
    try {
        if (FInputType == itFolder)
            ForceDirectoriesMsg(Path());
        else
            StringToFile(Path(), QString(), false, false);
    } catch (const Exception& e) {
        ShowErrorBox(e.Message());
    }
    // The disk has changed but the text has not, so no text change would bring the colour and
    // buttons up to date.
    UpdatePathState();
    RaiseEvent(OnCreateFolder, this);
}

void TVarnPathEdit::ApplyClick() {
    // Apply stays off after a click until UpdatePathState next finds a valid path. The handler
    // gets the button as Sender, not this control.
    btnApply->SetEnabled(false);
    RaiseEvent(OnApplyButton, btnApply);
}

void TVarnPathEdit::ExploreClick() {
    const QString path = Path();
    if (path.isEmpty())
        return ShowErrorBox(QStringLiteral("No file/folder selected!"));
    if (FInputType == itFile)
        SelectFileInExplorer(path);
    else
        ExploreFolder(path);
}

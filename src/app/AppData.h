// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/ApplicationForms.h"
#include "platform/ui/Form.h"

#include <QEvent>
#include <QPointer>
#include <QString>

class TFont;
class TStabilityHost;
class TfrmLog;
class TfrmStability;

// Posted to the main window once start-up has finished; a window may ignore it.
constexpr QEvent::Type StartUpMessage = QEvent::Type(0x8000 + 4711);

// The program's one application object: it names the program, tells the rest of it where its
// folders are and what version it is, creates its forms and owns the hidden log window.
class TAppData {
public:
    // Fails for a second construction in the process, also after the first object has gone.
    TAppData(const QString& aAppName, const QString& WindowClassName);
    TAppData(const TAppData&) = delete;
    TAppData& operator=(const TAppData&) = delete;
    virtual ~TAppData();

    const QString& SingleInstClassName() const { return FSingleInstClassName; }
    QString LastUsedFolder() const { return GetLastUsedFolder(); }
    void SetLastUsedFolder(const QString& Value) { FLastFolder = Value; }
    bool RunningFirstTime() const { return FRunningFirstTime; }
    // The main window's own font, shared by every form; not owned.
    TFont* Font() const { return FFont; }
    // Every open form takes a copy of a font set after the first.
    void SetFont(TFont* Value);

    // Creates the program's main window, before any other form; start-up ends with it.
    template <typename TFormClass>
    void CreateMainForm(TFormClass*& Reference, bool Show, bool MainFormOnTaskbar);
    // A further form owned by the platform application, in the shared font.
    template <typename TFormClass> void CreateForm(TFormClass*& Reference, bool Show);
    template <typename TFormClass> void CreateFormModal(TFormClass*& Reference);
    template <typename TFormClass> void CreateFormModal();

    // The log window's routing; each asserts that the window exists.
    void LogVerb(const QString& Msg);
    void LogHint(const QString& Msg);
    void LogInfo(const QString& Msg);
    void LogImpo(const QString& Msg);
    void LogWarn(const QString& Msg);
    void LogError(const QString& Msg);
    void LogMsg(const QString& Msg);
    void LogBold(const QString& Msg);
    // Adds an empty row, as LogEmptyRow does; it removes nothing.
    void LogClear();
    void LogEmptyRow();
    void LogSaveAsRtf(const QString& FileName);
    void ShowLog(bool Center);

    // The stability test window of `Main`, made on first use, shown in front.
    TfrmStability& ShowStabilityTest(TStabilityHost& Main);

    // Where things are and who the program is. Every folder ends with the delimiter; the
    // members that build a path from AppName assert that it is a valid file name.
    QString CurFolder() const;
    QString SysDir() const;
    bool CheckSysDir() const;
    QString AppShortName() const;
    QString GetLastUsedFolder() const;
    // These two need only AppName: the log window saves itself after the global has gone.
    static QString AppDataFolder(bool ForceDir);
    QString AppDataFolderAllUsers() const;
    static QString IniFile();
    static bool RunningHome();
    bool BetaTesterMode() const;

    // The folder records of an application, kept for its uninstaller.
    void WriteAppDataFolder() const;
    QString ReadAppDataFolder(const QString& UninstalledApp) const;
    void WriteInstalationFolder() const;
    QString ReadInstalationFolder(const QString& UninstalledApp) const;

    // The executable's version record; "0", 0 or empty when it has none.
    static QString GetVersionInfo(bool ShowBuildNo);
    QString GetVersionInfoV() const;
    quint16 GetVersionInfoMajor() const;
    quint16 GetVersionInfoMinor() const;
    QString GetVersionInfo_() const;

    static void RaiseIfStillInitializing();

    // Single instance: a main window that takes part lists under the single-instance name and
    // hands the copy-data messages it receives to ExtractData.
    void SetSingleInstanceName(struct TCreateParams& Params) const;
    bool InstanceRunning() const;
    // Hands `CommandLine` to the running instance; waits a bounded time for it to take it.
    void ResurectInstance(const QString& CommandLine) const;
    // False for data that is not the program's own, which leaves the window alone; else
    // brings the main window to the front and tells whether a command line came.
    bool ExtractData(struct TWMCopyData& Msg, QString& s);
    void Restore();
    // Process control. Restart and SelfDelete end the program through the normal end of its
    // message loop, after the current message.
    void HideFromTaskbar();
    void SetMaxPriority();
    void Restart();
    void SelfDelete();
    // Never raise: any failure gives false.
    bool RunFileAtWinStartUp(const QString& FilePath, bool Active);
    bool RunSelfAtWinStartUp(bool Active);

protected:
    TfrmLog* frmLog = nullptr;
    // Owned by the platform application, made after the main window and so freed before it.
    QPointer<TfrmStability> frmStability;
    quint32 CopyDataID = 0; // the same in every process: the number registered for "VarnCopyDataID"

private:
    void CheckMainFormMissing() const;
    void MainFormCreated(TForm& Form, bool Show);
    void CheckMainFormExists() const;
    TfrmLog& ReadyLog() const;

    QString FSingleInstClassName;
    QString FLastFolder;
    bool FRunningFirstTime = false;
    TFont* FFont = nullptr;
};

// Empty until the program entry has created the object, and again from the start of its release.
extern TAppData* AppData;
extern QString AppName;
extern bool AppDataConstructed;
// Set from the start of AppData's construction until the main window has been created.
extern bool Initializing;

// Program end: empties AppData before destroying the object, then clears AppName.
void ReleaseAppData();

// MainFormOnTaskbar is not consulted: the window system gives every window its own button.
template <typename TFormClass>
void TAppData::CreateMainForm(TFormClass*& Reference, bool Show, bool) {
    CheckMainFormMissing();
    Reference = ApplicationForms::Create<TFormClass>();
    MainFormCreated(*Reference, Show);
}

template <typename TFormClass> void TAppData::CreateForm(TFormClass*& Reference, bool Show) {
    CheckMainFormExists();
    Reference = ApplicationForms::Create<TFormClass>();
    if (Reference != Application::MainForm() && FFont != nullptr)
        Reference->Font().Assign(*FFont);
    if (Show)
        Reference->show();
}

// The form stays when its modal loop ends: the platform application keeps owning it.
template <typename TFormClass> void TAppData::CreateFormModal(TFormClass*& Reference) {
    CreateForm(Reference, false);
    Reference->ShowModal();
}

template <typename TFormClass> void TAppData::CreateFormModal() {
    TFormClass* form = nullptr;
    CreateFormModal(form);
}

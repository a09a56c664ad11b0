// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppData.h"

#include "common/Folders.h"
#include "common/FormPlacement.h"
#include "common/NameChars.h"
#include "common/OsVersion.h"
#include "log/LogWindow.h"
#include "log/RichLog.h"
#include "platform/os/Exceptions.h"
#include "platform/os/WindowMessages.h"
#include "platform/ui/CheckBox.h"
#include "stability/window/StabilityWindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <memory>
#include <utility>

// Sets up and tears down the program's application object and passes log messages and the shared
// font on to the windows. Construction fixes the program name, notes whether settings exist and
// creates the log window; creating the main form then supplies the font and ends start-up. The
// globals here carry that state between the steps, so the order is object, main form, further
// forms, release. The log methods all reach the window through one checked accessor.
TAppData* AppData = nullptr;
QString AppName;
bool AppDataConstructed = false;
bool Initializing = false;

TAppData::TAppData(const QString& aAppName, const QString& WindowClassName)
    : FSingleInstClassName(WindowClassName.isEmpty() ? aAppName : WindowClassName) {
    Initializing = true;
    CopyDataID = RegisterWindowMessage(QStringLiteral("VarnCopyDataID"));
    if (AppDataConstructed)
        throw Exception(QStringLiteral("Error! AppData aready constructed!"));
    // Set before the remaining checks and never cleared here, so a construction that fails further
    // down also rules out another attempt.
    AppDataConstructed = true;
    Assert(HasValidPathChars(aAppName), QStringLiteral("Invalid characters in AppName") + aAppName);
    Assert(!aAppName.isEmpty(), QStringLiteral("AppName is empty!"));
    // The settings path and data folder below are built from this global, so it must be set before
    // either is asked for.
    AppName = aAppName;
    Application::SetTitle(aAppName);
    // Read before the log window loads its settings, so the answer reflects what an earlier run
    // left behind.
    FRunningFirstTime = !QFileInfo::exists(IniFile());
    ForceDirectories(AppDataFolder(false));
    Assert(frmLog == nullptr, QStringLiteral("Log already created!"));
    frmLog = new TfrmLog(nullptr);
    // A failed construction runs no destructor: the window goes here, unsaved while starting up.
    try {
        Assert(static_cast<TForm*>(frmLog) != Application::MainForm(),
               QStringLiteral("The Log should not be the MainForm"));
        frmLog->LoadSettings(false);
    } catch (...) {
        delete std::exchange(frmLog, nullptr);
        throw;
    }
}

TAppData::~TAppData() {
    // The member is already null while the window is being destroyed, so a message logged from
    // there fails the assertion instead of reaching a half-destroyed window.
    delete std::exchange(frmLog, nullptr);
}

void TAppData::SetFont(TFont* Value) {
    // The first font is only stored, since it belongs to the main form itself. A later one is
    // copied into every open form except the one that owns it. Setting null stops the sharing, and
    // the next font then counts as a first one again.
    const bool shared = FFont != nullptr;
    FFont = Value;
    if (!shared || Value == nullptr)
        return;
    for (TForm* form : ApplicationForms::OpenForms())
        if (&form->Font() != Value)
            form->Font().Assign(*Value);
}

void TAppData::CheckMainFormMissing() const {
    Assert(Application::MainForm() == nullptr, QStringLiteral("MainForm already exists!"));
    Assert(FFont == nullptr, QStringLiteral("AppData.Font already assigned!"));
}

void TAppData::CheckMainFormExists() const {
    Assert(Application::MainForm() != nullptr,
           QStringLiteral("Probably you forgot to create the main form with "
                          "AppData.CreateMainForm!"));
}

// The kernel's minor number stands for the build number that tells newer desktops apart.
void TAppData::MainFormCreated(TForm& Form, bool Show) {
    if (Show)
        Form.show();
    SetFont(&Form.Font());
    // Version 6.1 gives 10 and 6.2 gives 4.
    Form.SnapBuffer = OsVersionAtLeast(6, 2) ? 4 : 10;
    // Posted, not sent: the form receives it from the event loop, after Initializing has been
    // cleared below. The event queue takes ownership of the event.
    QCoreApplication::postEvent(&Form, new QEvent(StartUpMessage));
    Initializing = false;
}

TfrmLog& TAppData::ReadyLog() const {
    Assert(frmLog != nullptr, QStringLiteral("The log window is not ready yet!"));
    return *frmLog;
}

void TAppData::LogVerb(const QString& Msg) {
    ReadyLog().Log->AddVerb(Msg);
}

void TAppData::LogHint(const QString& Msg) {
    ReadyLog().Log->AddHint(Msg);
}

void TAppData::LogInfo(const QString& Msg) {
    ReadyLog().Log->AddInfo(Msg);
}

void TAppData::LogImpo(const QString& Msg) {
    ReadyLog().Log->AddImpo(Msg);
}

void TAppData::LogWarn(const QString& Msg) {
    ReadyLog().Log->AddWarn(Msg);
}

void TAppData::LogError(const QString& Msg) {
    TfrmLog& log = ReadyLog();
    log.Log->AddError(Msg);
    // The row is added first, so the window already holds the error when it opens.
    if (log.chkAutoOpen->Checked())
        ShowLog(false);
}

void TAppData::LogMsg(const QString& Msg) {
    ReadyLog().Log->AddMsg(Msg);
}

void TAppData::LogBold(const QString& Msg) {
    ReadyLog().Log->AddBold(Msg);
}

void TAppData::LogClear() {
    ReadyLog().Log->AddEmptyRow();
}

void TAppData::LogEmptyRow() {
    ReadyLog().Log->AddEmptyRow();
}

void TAppData::LogSaveAsRtf(const QString& FileName) {
    ReadyLog().Log->SaveAsRtf(FileName);
}

void TAppData::ShowLog(bool Center) {
    TfrmLog& log = ReadyLog();
    log.show();
    if (Center)
        CenterFormOnScreen(log);
}

TfrmStability& TAppData::ShowStabilityTest(TStabilityHost& Main) {
    // The guarded pointer turns null when the window is destroyed, so the next call builds a new
    // one. While the window lives, a different Main passed here has no effect.
    if (frmStability == nullptr) {
        // The callback keeps a plain pointer to this object, so the window must not report
        // anything after the object is gone.
        frmStability = new TfrmStability(Main, [this](TLogVerb Level, const QString& Msg) {
            switch (Level) {
            case lvVerbose:
                LogVerb(Msg);
                break;
            case lvHints:
                LogHint(Msg);
                break;
            case lvInfos:
                LogInfo(Msg);
                break;
            case lvImportant:
                LogImpo(Msg);
                break;
            case lvWarnings:
                LogWarn(Msg);
                break;
            case lvErrors:
                LogError(Msg);
                break;
            }
        });
        ApplicationForms::Adopt(frmStability);
    }
    frmStability->show();
    frmStability->raise();
    frmStability->activateWindow();
    return *frmStability;
}

void TAppData::RaiseIfStillInitializing() {
    // Before the application object is constructed the flag is still false, so this passes then
    // too.
    if (Initializing)
        throw Exception(QStringLiteral("Application not properly initialized.\r\n\r\nPLEASE REPORT "
                                       "the steps necessary to reproduce this bug and restart the "
                                       "application."));
}

void ReleaseAppData() {
    std::unique_ptr<TAppData> released(std::exchange(AppData, nullptr));
    // The destructor has to run while AppName is still set, because the log window needs the
    // settings path when it saves itself. With no object, this does nothing.
    released.reset();
    AppName.clear();
}

#pragma once

#include <QString>

class TFont;

// The program's one application object: it names the program and tells the rest of it where its
// folders are and what version it is. Forms, single instance and log routing join it later.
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

    // Where things are and who the program is. Every folder ends with the delimiter; the
    // members that build a path from AppName assert that it is a valid file name.
    QString CurFolder() const;
    QString SysDir() const;
    bool CheckSysDir() const;
    QString AppShortName() const;
    QString GetLastUsedFolder() const;
    QString AppDataFolder(bool ForceDir) const;
    QString AppDataFolderAllUsers() const;
    QString IniFile() const;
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
    // The same in every process that registers the name "VarnCopyDataID".
    static quint32 RegisteredCopyDataID();
    const quint32 CopyDataID = RegisteredCopyDataID();

private:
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

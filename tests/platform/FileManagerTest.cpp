// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// A private session bus with no services to start: nothing real can answer on it.
class PrivateSessionBus {
public:
    // On any failure Address stays empty, which SetUp turns into a test failure, as a constructor
    // cannot return one.
    explicit PrivateSessionBus(const QString& folder) {
        QFile config(folder + "/bus.conf");
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(QStringLiteral("<busconfig><type>session</type>"
                                    "<listen>unix:path=%1/bus</listen>"
                                    "<policy context=\"default\">"
                                    "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                    "<allow eavesdrop=\"true\"/>"
                                    "<allow own=\"*\"/></policy></busconfig>")
                         .arg(folder)
                         .toUtf8());
        config.close();
        // Staying in the foreground keeps the daemon a direct child, so killing the process object
        // ends it. The printed address is its first output line, so waiting for that also waits
        // until the bus can be reached.
        FDaemon.start("dbus-daemon",
                      {"--nofork", "--print-address", "--config-file=" + config.fileName()});
        if (FDaemon.waitForReadyRead(10000))
            Address = QString::fromUtf8(FDaemon.readLine()).trimmed();
    }
    ~PrivateSessionBus() {
        FDaemon.kill();
        FDaemon.waitForFinished();
    }
    QString Address;

private:
    QProcess FDaemon;
};

// Lives on a thread of its own, so it answers while the test's thread waits in the blocking call.
class FakeFileManager final : public QDBusVirtualObject {
public:
    // Returning false leaves other messages to Qt. For the expected one the reply has to be sent
    // by hand, or the blocked caller would wait until its timeout.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != "org.freedesktop.FileManager1" ||
            message.member() != "ShowItems")
            return false;
        {
            const std::lock_guard lock(FMutex);
            FCalls.push_back(message.arguments());
        }
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    // Copies under the lock, so the test can inspect the result while the other thread goes on.
    std::vector<QVariantList> Calls() const {
        const std::lock_guard lock(FMutex);
        return FCalls;
    }

private:
    mutable std::mutex FMutex;
    std::vector<QVariantList> FCalls;
};

class ShowItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Bus.Address.isEmpty()) << "dbus-daemon did not start";
        // The session connection is made on first use, from this variable.
        qputenv("DBUS_SESSION_BUS_ADDRESS", Bus.Address.toUtf8());
    }
    // Must stay before Bus: its path is needed to construct the bus, and members are destroyed in
    // reverse order, so the daemon is stopped before its folder is removed.
    QTemporaryDir Temp;
    PrivateSessionBus Bus{Temp.path()};
};

TEST_F(ShowItemTest, AsksTheFileManagerForTheItemsUriAndAnswersWhetherItAccepted) {
    EXPECT_FALSE(ShowItemInFileManager(Temp.filePath("a b#%.txt"))) << "nobody on the bus";

    // A named connection of its own keeps the fake service apart from the session connection that
    // the call under test uses.
    QDBusConnection fileManagerSide = QDBusConnection::connectToBus(Bus.Address, "fileManager");
    FakeFileManager fileManager;
    QThread fileManagerThread;
    // The object moves before it is registered, so its messages are handled on the new thread from
    // the start.
    fileManager.moveToThread(&fileManagerThread);
    fileManagerThread.start();
    ASSERT_TRUE(
        fileManagerSide.registerVirtualObject("/org/freedesktop/FileManager1", &fileManager));
    ASSERT_TRUE(fileManagerSide.registerService("org.freedesktop.FileManager1"));

    EXPECT_TRUE(ShowItemInFileManager(Temp.filePath("a b#%.txt")));
    const auto calls = fileManager.Calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 2);
    const QStringList uris = calls[0][0].toStringList();
    ASSERT_EQ(uris.size(), 1);
    // The name holds a space, # and %. Left unescaped, # would begin a fragment and % an escape,
    // and the path would not survive the way back from the URI.
    EXPECT_EQ(QUrl(uris[0]).toLocalFile(), Temp.filePath("a b#%.txt"));
    EXPECT_TRUE(uris[0].startsWith("file:///"));
    EXPECT_EQ(calls[0][1].toString(), "");

    // The object is taken off the bus before its thread stops, and the thread is waited for
    // because destroying a running QThread aborts the program.
    fileManagerSide.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("fileManager");
    fileManagerThread.quit();
    fileManagerThread.wait();
}

} // namespace

#include "platform/os/Trash.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        // Only ever empty the throw-away home's trash.
        ASSERT_TRUE(Trash::Folder().startsWith(QDir::tempPath() + "/"));
        ASSERT_TRUE(QDir(Trash::Folder()).removeRecursively());
    }
    QString Make(const QString& name, const QByteArray& bytes) const {
        const QString path = temp.path() + "/" + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QByteArray Info(const QString& name) {
        QFile file(Trash::Folder() + "info/" + name + ".trashinfo");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir temp;
};

TEST_F(TrashTest, LivesInTheUsersDataFolder) {
    EXPECT_EQ(Trash::Folder(),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/");
    EXPECT_TRUE(Trash::Folder().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
}

TEST_F(TrashTest, RecordsWhereEachItemCameFrom) {
    const QString path = Make("a b%ä.txt", "content");
    ASSERT_TRUE(Trash::MoveToTrash(path));
    EXPECT_FALSE(QFileInfo::exists(path));
    QFile trashed(Trash::Folder() + "files/a b%ä.txt");
    ASSERT_TRUE(trashed.open(QIODevice::ReadOnly));
    EXPECT_EQ(trashed.readAll(), "content");

    const QRegularExpression layout(
        "^\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$");
    const QRegularExpressionMatch match = layout.match(QString::fromUtf8(Info("a b%ä.txt")));
    ASSERT_TRUE(match.hasMatch()) << Info("a b%ä.txt").toStdString();
    EXPECT_EQ(match.captured(1), QString(QUrl::toPercentEncoding(path, "/")));
    EXPECT_TRUE(match.captured(1).endsWith("/a%20b%25%C3%A4.txt"));
    EXPECT_EQ(QFile::permissions(Trash::Folder()) & 0x0077, 0);
}

TEST_F(TrashTest, SameNamesGetNumbered) {
    const struct {
        const char* name;
        const char* second;
        const char* third;
    } cases[] = {
        {"report.tar.gz", "report.tar.2.gz", "report.tar.3.gz"},
        {"readme", "readme.2", "readme.3"},
        {".hidden", ".hidden.2", ".hidden.3"},
    };
    for (const auto& c : cases) {
        for (const char* content : {"1", "2", "3"})
            ASSERT_TRUE(
                Trash::MoveToTrash(Make(QString("round/") + content + "/" + c.name, content)));
        for (const auto& [name, content] :
             {std::pair{c.name, "1"}, std::pair{c.second, "2"}, std::pair{c.third, "3"}}) {
            QFile file(Trash::Folder() + "files/" + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
            EXPECT_EQ(file.readAll(), content) << name;
            EXPECT_TRUE(Info(name).contains(
                QUrl::toPercentEncoding(temp.path() + "/round/" + content + "/" + c.name, "/")))
                << name;
        }
    }
}

TEST_F(TrashTest, LeavesWhatItCannotTakeInPlace) {
    for (const QString& path :
         {QString(), temp.path() + "/missing", QString("/"), temp.path() + "/.."}) {
        EXPECT_FALSE(Trash::MoveToTrash(path)) << path.toStdString();
    }
    EXPECT_TRUE(QDir(Trash::Folder() + "info").isEmpty());
    EXPECT_TRUE(QFileInfo::exists(temp.path()));
}

} // namespace

#pragma once

// Another process acting on the folders a save makes, at a step the save names through
// MadeFolders::setStepHook: deterministic where a second process would depend on timing. Every road
// that makes folders (a file's save, a run's output folder) is tried against the same tree, which treeOf
// gives whole.

#include "qel_tools/core/MadeFolders.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstring>
#include <string>

namespace vxtest {

// Every entry below a folder by its path in it: a plain file with its bytes, a folder as "<folder>", a link
// as "-> " and its target, never followed.
inline QHash<QString, QByteArray> treeOf(const QString& folder)
{
    QHash<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QByteArray content = "<folder>";
        if (info.isSymLink()) {
            content = "-> " + QFile::encodeName(info.symLinkTarget());
        } else if (info.isFile()) {
            QFile file(info.filePath());
            content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        }
        entries.insert(QDir(folder).relativeFilePath(info.filePath()), content);
    }
    return entries;
}

// The names of a tree, sorted, for a failure's message.
inline std::string namesOf(const QHash<QString, QByteArray>& entries)
{
    QStringList names;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        names.append(it.key());
    names.sort();
    return names.join(QLatin1Char(' ')).toStdString();
}

class OtherProcess
{
public:
    enum Act
    {
        Nothing,
        MakesTheFolder, // makes the folder `at` just before the save's mkdir of it
        PutsAFile,      // puts a file at `at` just before the save's mkdir of it
        RepointsTheLink // points lnk at Bf just before the save removes the folder `at`
    };

    // Lays out the user's tree in `folder`, A (holding notes.txt), the empty Bf/new and lnk leading to A,
    // and acts at `at` (a path below `folder`) while the object lives.
    OtherProcess(const QString& folder, Act act, const QString& at)
        : mFolder(folder)
        , mAct(act)
        , mAt(at)
    {
        QDir().mkpath(path(QStringLiteral("A")));
        QFile notes(path(QStringLiteral("A/notes.txt")));
        if (notes.open(QIODevice::WriteOnly))
            notes.write("the user's");
        notes.close();
        QDir().mkpath(path(QStringLiteral("Bf/new")));
        QFile::link(QStringLiteral("A"), path(QStringLiteral("lnk")));
        mExpected = treeOf(folder);
        sCurrent = this;
        vx::MadeFolders::setStepHook(&OtherProcess::atStep);
    }
    ~OtherProcess()
    {
        vx::MadeFolders::setStepHook(nullptr);
        sCurrent = nullptr;
    }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    QString path(const QString& relative) const { return mFolder + QLatin1Char('/') + relative; }
    // The tree as it must be once a save that failed is over: as laid out, the user's files byte for byte,
    // with what this process did and the folders `left` (the save's own that hold this process's).
    QHash<QString, QByteArray> expected(const QStringList& left = {}) const
    {
        QHash<QString, QByteArray> entries = mExpected;
        for (const QString& folder : left)
            entries.insert(folder, "<folder>");
        return entries;
    }
    bool acted() const { return mActed; }

private:
    static void atStep(const char* step, const QString& folder)
    {
        OtherProcess* self = sCurrent;
        if (!self || self->mAct == Nothing || folder != self->mAt
            || (self->mAct == RepointsTheLink) != (std::strcmp(step, "remove") == 0))
            return;
        const QString name = QDir(self->mFolder).relativeFilePath(self->mAt);
        self->mActed = true;
        if (self->mAct == MakesTheFolder) {
            ASSERT_TRUE(QDir().mkdir(self->mAt));
            self->mExpected.insert(name, "<folder>");
        } else if (self->mAct == PutsAFile) {
            QFile file(self->mAt);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("in the way");
            self->mExpected.insert(name, "in the way");
        } else {
            const QString link = self->path(QStringLiteral("lnk"));
            ASSERT_TRUE(QFile::remove(link));
            ASSERT_TRUE(QFile::link(QStringLiteral("Bf"), link));
            self->mExpected.insert(QStringLiteral("lnk"), "-> " + QFile::encodeName(self->path(QStringLiteral("Bf"))));
        }
    }

    static inline OtherProcess* sCurrent = nullptr;
    QString mFolder;
    Act mAct;
    QString mAt;
    QHash<QString, QByteArray> mExpected;
    bool mActed = false;
};

} // namespace vxtest

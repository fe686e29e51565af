#pragma once

#include "qel_tools/core/GSerializable.h"

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>

using namespace vx;

// A document object for the per-file ignore list, which lives in its "ignoredWarnings" property.
class TestDocument : public GSerializable
{
    Q_OBJECT

public:
    void writeXml(GXmlStreamWriter&) const override { }
    QString typeName() const override { return QStringLiteral("TestDocument"); }
    QSharedPointer<GSerializable> clone() const override { return {}; }
};

// Takes the links the desktop would open, so that no test starts a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    UrlCatcher()
    {
        for (const QString& scheme : schemes())
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlCatcher() override
    {
        for (const QString& scheme : schemes())
            QDesktopServices::unsetUrlHandler(scheme);
    }

    Q_INVOKABLE void open(const QUrl& url) { opened.append(url); }

    QList<QUrl> opened;

private:
    static QStringList schemes() { return {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")}; }
};

// Collects the critical log lines written while it lives.
class MessageCatcher
{
public:
    MessageCatcher()
    {
        sCurrent = this;
        mPrevious = qInstallMessageHandler(&MessageCatcher::handle);
    }
    ~MessageCatcher()
    {
        qInstallMessageHandler(mPrevious);
        sCurrent = nullptr;
    }

    QStringList critical;

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtCriticalMsg && sCurrent)
            sCurrent->critical.append(message);
    }

    static inline MessageCatcher* sCurrent = nullptr;
    QtMessageHandler mPrevious;
};
